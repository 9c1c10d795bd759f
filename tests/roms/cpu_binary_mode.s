; The console's CPU has no decimal mode: ADC and SBC add and subtract in
; binary whatever D says.
.define TEST_NAME "cpu_binary_mode"
.include "rule_test.inc"

run_test:
    sed
    ; 1. $09 + $01 is $0A, not $10.
    clc
    lda #$09
    adc #$01
    cld
    cmp #$0A
    beq :+
    FAIL 1, "ADC with D set added in decimal"
:
    ; 2. $99 + $01 is $9A with no carry.
    sed
    clc
    lda #$99
    adc #$01
    cld
    bcc :+
    FAIL 2, "ADC with D set carried out of $99 + $01"
:
    cmp #$9A
    beq :+
    FAIL 3, "ADC $99 + $01 with D set was not $9A"
:
    ; 4. $00 - $01 is $FF with a borrow.
    sed
    sec
    lda #$00
    sbc #$01
    cld
    bcc :+
    FAIL 4, "SBC $00 - $01 with D set took no borrow"
:
    cmp #$FF
    beq :+
    FAIL 5, "SBC with D set subtracted in decimal"
:
    rts
