; The console CPU's cycle table, measured by how often a loop runs in one
; frame: immediate forms cost 2 cycles, zero-page stores 3, ADC 2 in binary
; mode, a taken branch 3 and 4 into another page; and sprite DMA stops the
; CPU for 513 cycles.
.define TEST_NAME "cpu_cycles"
.include "rule_test.inc"

.segment "ZEROPAGE"
count:      .res 2

.segment "CODE"

; Runs LDX #1 (which clears Z), reps copies of the instruction given as
; bytes and the counting steps (2 + 17 cycles) until the next NMI, and fails
; unless the count fits cycles per copy on the console, whose frame has
; 29781 cycles (the bounds leave some 1.5 % for an emulator's frame, for the
; loop's start and a page crossed by its BEQ).
.macro TIMED reps, cycles, number, text, b1, b2
    .local loop, counted, low, high
    low  = 29300 / (reps * cycles + 19)
    high = 30300 / (reps * cycles + 19)
    jsr start_timing
loop:
    ldx #1                  ; 2
    .repeat reps
    .byte b1, b2
    .endrepeat
    inc count               ; 5
    bne counted             ; 3
    inc count + 1
counted:
    lda nmis                ; 3
    cmp scratch             ; 3
    beq loop                ; 3
    lda #<low
    ldx #>low
    ldy #<high
    sty scratch + 2
    ldy #>high
    jsr count_between
    bcs :+
    FAIL number, text
:
.endmacro

run_test:
    ; 1. LDA # costs 2.
    TIMED 50, 2, 1, "LDA # did not cost 2 cycles", $A9, $00
    ; 2. STA zp costs 3.
    TIMED 40, 3, 2, "STA zp did not cost 3 cycles", $85, $20
    ; 3. ADC # costs 2, in binary mode too.
    TIMED 50, 2, 3, "ADC # did not cost 2 cycles", $69, $00
    ; 4. A taken BNE costs 3.
    TIMED 40, 3, 4, "a taken BNE did not cost 3 cycles", $D0, $00
    ; 5. Taken branches into another page cost 4.
    jsr time_page_crossings
    bcs :+
    FAIL 5, "a taken branch into another page did not cost 4 cycles"
:
    ; 6. LDA #, STA $4014 and the counting steps: 2 + 4 + 513 + 17 cycles.
    jsr start_timing
@dma:
    lda #>SPRITES
    sta OAMDMA
    inc count
    bne :+
    inc count + 1
:   lda nmis
    cmp scratch
    beq @dma
    lda #<(30300 / 536)
    sta scratch + 2
    lda #<(29300 / 536)
    ldx #>(29300 / 536)
    ldy #>(30300 / 536)
    jsr count_between
    bcs :+
    FAIL 6, "sprite DMA did not take 513 cycles"
:
    rts

; NMI on, and just after one: the count starts from 0.
start_timing:
    lda #$80
    sta PPUCTRL
    jsr wait_nmi
    lda #0
    sta count
    sta count + 1
    lda nmis
    sta scratch
    rts

; C set where low <= count <= high (low in X:A, high in Y and scratch + 2);
; NMI off again.
count_between:
    sta pointer
    stx pointer + 1
    sty scratch + 3
    lda #0
    sta PPUCTRL
    lda count
    cmp pointer
    lda count + 1
    sbc pointer + 1
    bcc :+
    lda scratch + 2
    cmp count
    lda scratch + 3
    sbc count + 1
:   rts

; A loop in RAM whose two taken branches cross from $03xx into $04xx and
; back: 5 + 4 + 3 + 3 + 4 cycles an iteration.
CROSSING_LOOP = $03F8
crossing_code:
    .byte $E6, count        ; $03F8 INC count
    .byte $D0, $04          ; $03FA BNE $0400
    .byte $E6, count + 1    ; $03FC INC count + 1
    .byte $D0, $00          ; $03FE BNE $0400
    .byte $A5, nmis         ; $0400 LDA nmis
    .byte $C5, scratch      ; $0402 CMP scratch
    .byte $F0, $F2          ; $0404 BEQ $03F8
    .byte $60               ; $0406 RTS
crossing_end:

time_page_crossings:
    ldx #crossing_end - crossing_code - 1
:   lda crossing_code, x
    sta CROSSING_LOOP, x
    dex
    bpl :-
    jsr start_timing
    jsr CROSSING_LOOP
    lda #<(30300 / 19)
    sta scratch + 2
    lda #<(29300 / 19)
    ldx #>(29300 / 19)
    ldy #>(30300 / 19)
    jmp count_between
