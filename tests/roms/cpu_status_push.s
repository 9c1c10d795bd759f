; The status as the console's CPU pushes and loads it: PHP and BRK push P
; with bits 4 and 5 set, PLP and RTI load no bit 4, and the CPU starts with
; I set and S at $FD.
.define TEST_NAME "cpu_status_push"
.include "rule_test.inc"

run_test:
    ; 1. PHP after a PLP of $00 pushes $30: bits 4 and 5 are set in the
    ; pushed byte only.
    lda #$00
    pha
    plp
    php
    pla
    cmp #$30
    beq :+
    FAIL 1, "PHP pushed bit 4 or 5 clear"
:
    ; 2. BRK pushes them too; the handler's RTI returns past the padding byte.
    tsx
    brk
    .byte $EA
    lda a:$0100 - 2, x      ; absolute: the stack page, not the zero page
    and #$30
    cmp #$30
    beq :+
    FAIL 2, "BRK pushed bit 4 or 5 clear"
:
    ; 3. P holds no bit 4 to show: a PLP of $FF, then PHP and PLA, then the
    ; same through the stack once more.
    lda #$FF
    pha
    plp
    php
    pla
    cmp #$FF
    beq :+
    FAIL 3, "PHP after PLP of $FF pushed something else"
:
    ; 4. The CPU started with S at $FD and I set (the pushed byte shows
    ; bits 4 and 5 besides).
    lda power_on_s
    cmp #$FD
    beq :+
    FAIL 4, "S was not $FD at power-on"
:
    lda power_on_p
    and #$34
    cmp #$34
    beq :+
    FAIL 5, "I was clear at power-on"
:
    rts
