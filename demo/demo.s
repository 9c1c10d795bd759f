; Tinplate's demo cartridge: a title picture over a field of stars, a little
; tin robot that the joypad walks about, and a short tune on the four tone
; channels.
;
;   arrows  walk            A (X)       next colour
;   B (Z)   hop             Start (V)   the tune from the start
;                           Select (C)  the tune stops
;
; Buttons count as pressed when bit 0 or bit 1 of the port is set, so the
; joystick's A button, which the emulator reports in bit 1, works as well.

.linecont +

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
SQUARE1   = $4000
SQUARE2   = $4004
TRIANGLE  = $4008
NOISE     = $400C
DMC_FREQ  = $4010
OAMDMA    = $4014
APUSTATUS = $4015
JOYPAD1   = $4016
APUFRAME  = $4017

OAM = $0200                     ; the sprites, copied to the PPU every frame

CTRL_ON = %10001000             ; NMI on, sprites from $1000, background from $0000

BUTTON_A      = $80
BUTTON_B      = $40
BUTTON_SELECT = $20
BUTTON_START  = $10
BUTTON_UP     = $08
BUTTON_DOWN   = $04
BUTTON_LEFT   = $02
BUTTON_RIGHT  = $01

; Where the robot may walk: its top left corner.
MIN_X = 8
MAX_X = 232
MIN_Y = 16
MAX_Y = 208
SPEED = 2
HOP_FRAMES = 24

; Tiles of the background.
TILE_STAR_DIM    = $01
TILE_STAR        = $02
TILE_STAR_BRIGHT = $03
TILE_BORDER      = $04
TILE_BIG         = $80          ; the title's letters, 9 tiles each

.segment "HEADER"
    .byte "NES", $1A
    .byte 2                     ; 32 KB PRG
    .byte 1                     ; 8 KB CHR
    .byte $01                   ; mapper 0, vertical mirroring
    .byte $00
    .res 8, 0

.segment "ZEROPAGE"
frames:     .res 1              ; counted by the NMI
buttons:    .res 1              ; A in bit 7 down to Right in bit 0
pressed:    .res 1              ; buttons that went down this frame
robotX:     .res 1
robotY:     .res 1
facing:     .res 1              ; 0 right, $40 left (the flip bit)
colour:     .res 1              ; sprite palette 0-3
hop:        .res 1              ; frames of the hop still to go
walk:       .res 1              ; frames walked without a stop
pointer:    .res 2              ; the tune's
cursor:     .res 2              ; the screen's
songAt:     .res 8              ; per channel: the next event
songWait:   .res 4              ; per channel: frames to that event
songOn:     .res 1

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    stx DMC_FREQ
    lda #$40
    sta APUFRAME                ; no frame interrupt
    bit PPUSTATUS
:   bit PPUSTATUS               ; the PPU needs two frames to wake up
    bpl :-

    txa
:   sta $00,x
    sta $0100,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne :-
    lda #$F0                    ; every sprite below the screen
:   sta OAM,x
    inx
    bne :-
:   bit PPUSTATUS
    bpl :-

    jsr DrawScreen
    lda #120
    sta robotX
    lda #128
    sta robotY
    jsr PlaceRobot
    lda #$0F
    sta APUSTATUS
    jsr StartTune

:   bit PPUSTATUS
    bpl :-
    lda #CTRL_ON
    sta PPUCTRL
    lda #%00011110              ; background and sprites, left column too
    sta PPUMASK

main:
    lda frames
:   cmp frames                  ; one pass a frame, after the NMI
    beq :-
    jsr ReadJoypad
    jsr UseButtons
    jsr WalkRobot
    jsr PlaceRobot
    jmp main

nmi:
    pha
    txa
    pha
    tya
    pha
    lda #0
    sta OAMADDR
    lda #>OAM
    sta OAMDMA
    jsr Twinkle
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #CTRL_ON
    sta PPUCTRL
    jsr PlayTune
    inc frames
    pla
    tay
    pla
    tax
    pla
irq:
    rti

; ---------------------------------------------------------------- joypad

ReadJoypad:
    lda buttons
    eor #$FF
    sta pressed                 ; the buttons that were up
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
:   lda JOYPAD1
    and #$03
    cmp #$01                    ; carry: the button is down
    rol buttons
    dex
    bne :-
    lda pressed
    and buttons
    sta pressed
    rts

UseButtons:
    lda pressed
    and #BUTTON_A
    beq :+
    lda colour
    clc
    adc #1
    and #3
    sta colour
:   lda pressed
    and #BUTTON_B
    beq :+
    lda hop
    bne :+
    lda #HOP_FRAMES
    sta hop
:   lda pressed
    and #BUTTON_START
    beq :+
    jsr StartTune
:   lda pressed
    and #BUTTON_SELECT
    beq :+
    jsr StopTune
:   rts

; ---------------------------------------------------------------- robot

WalkRobot:
    ldy #0                      ; Y: moved
    lda buttons
    and #BUTTON_LEFT
    beq :+
    lda #$40
    sta facing
    iny
    lda robotX
    cmp #MIN_X + 1
    bcc :+
    sbc #SPEED
    sta robotX
:   lda buttons
    and #BUTTON_RIGHT
    beq :+
    lda #0
    sta facing
    iny
    lda robotX
    cmp #MAX_X
    bcs :+
    adc #SPEED
    sta robotX
:   lda buttons
    and #BUTTON_UP
    beq :+
    iny
    lda robotY
    cmp #MIN_Y + 1
    bcc :+
    sbc #SPEED
    sta robotY
:   lda buttons
    and #BUTTON_DOWN
    beq :+
    iny
    lda robotY
    cmp #MAX_Y
    bcs :+
    adc #SPEED
    sta robotY
:   tya
    beq :+
    inc walk
    jmp :++
:   lda #0
    sta walk
:   lda hop
    beq :+
    dec hop
:   rts

; The robot is four sprites: head and legs, left and right half. Facing
; left, the halves swap and are mirrored. The legs step every 8 frames.
PlaceRobot:
    ldx hop
    lda robotY
    sec
    sbc hopHeight,x
    sec
    sbc #1                      ; a sprite shows one line below its Y
    sta OAM+0
    sta OAM+4
    clc
    adc #8
    sta OAM+8
    sta OAM+12
    lda robotX
    sta OAM+3
    sta OAM+11
    clc
    adc #8
    sta OAM+7
    sta OAM+15
    lda colour
    ora facing
    sta OAM+2
    sta OAM+6
    sta OAM+10
    sta OAM+14

    lda walk
    and #8
    lsr a
    lsr a                       ; 0 or 2: which legs
    clc
    adc #2
    tay                         ; Y: the left legs tile
    lda facing
    bne @mirrored
    lda #0
    sta OAM+1
    lda #1
    sta OAM+5
    sty OAM+9
    iny
    sty OAM+13
    rts
@mirrored:
    lda #1
    sta OAM+1
    lda #0
    sta OAM+5
    sty OAM+13
    iny
    sty OAM+9
    rts

; Height above the ground by frames of the hop still to go.
hopHeight:
    .byte 0, 3, 5, 7, 9, 11, 12, 13, 14, 15, 16, 16, 16
    .byte 16, 16, 15, 14, 13, 12, 11, 9, 7, 5, 3, 0

; ---------------------------------------------------------------- screen

; The name table from a list of pieces: the border, the title, the texts and
; the stars, then the attributes.
DrawScreen:
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
:   lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne :-

    lda #$20                    ; clear the name table and its attributes
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #4
    ldy #0
:   sta PPUDATA
    iny
    bne :-
    dex
    bne :-

    lda #<pieces
    sta cursor
    lda #>pieces
    sta cursor+1
@piece:
    ldy #1                      ; the address, high byte second; 0 ends
    lda (cursor),y
    beq @stars
    sta PPUADDR
    dey
    lda (cursor),y
    sta PPUADDR
    ldy #2
:   lda (cursor),y              ; tiles up to a 0
    beq :+
    sta PPUDATA
    iny
    bne :-
:   iny
    tya
    clc
    adc cursor
    sta cursor
    bcc @piece
    inc cursor+1
    jmp @piece

@stars:
    ldx #0
:   lda stars+1,x
    sta PPUADDR
    lda stars,x
    sta PPUADDR
    lda stars+2,x
    sta PPUDATA
    inx
    inx
    inx
    cpx #STAR_BYTES
    bne :-

    lda #$23
    sta PPUADDR
    lda #$C0
    sta PPUADDR
    ldx #0
:   lda attributes,x
    sta PPUDATA
    inx
    cpx #64
    bne :-
    rts

; Every 8 frames the colour of the brightest stars changes.
Twinkle:
    lda frames
    and #7
    bne :+
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$03
    sta PPUADDR
    lda frames
    lsr a
    lsr a
    lsr a
    and #3
    tax
    lda twinkle,x
    sta PPUDATA
:   rts

; ---------------------------------------------------------------- tune

StartTune:
    jsr StopTune
    ldx #7
:   lda songStart,x
    sta songAt,x
    dex
    bpl :-
    lda #1
    ldx #3
:   sta songWait,x
    dex
    bpl :-
    sta songOn
    rts

; Silence: squares at volume 0, the triangle and the noise at period 0.
StopTune:
    lda #0
    sta songOn
    lda #$30
    sta SQUARE1
    sta SQUARE2
    sta NOISE
    lda #$80
    sta TRIANGLE
    lda #0
    sta TRIANGLE+2
    sta TRIANGLE+3
    sta NOISE+2
    sta NOISE+3
    rts

; Once a frame: each channel whose wait ends starts its next event.
PlayTune:
    lda songOn
    beq @done
    ldx #0                      ; X: channel times 2
@channel:
    lda songAt+1,x
    beq @next                   ; this channel has ended
    txa
    lsr a
    tay
    lda songWait,y
    sec
    sbc #1
    sta songWait,y
    bne @next
    jsr NextEvent
@next:
    inx
    inx
    cpx #8
    bne @channel
@done:
    rts

; Reads the event at songAt of channel X/2 and plays it.
NextEvent:
    lda songAt,x
    sta pointer
    lda songAt+1,x
    sta pointer+1
    ldy #0
    lda (pointer),y
    cmp #$FF
    bne :+
    lda #0                      ; the channel has ended
    sta songAt+1,x
    rts
:   pha                         ; the note
    iny
    lda (pointer),y
    pha                         ; the wait
    iny
    lda (pointer),y
    sta eventLength
    lda pointer
    clc
    adc #3
    sta songAt,x
    lda pointer+1
    adc #0
    sta songAt+1,x
    txa
    lsr a
    tay
    pla
    sta songWait,y
    pla
    beq @rest
    cpx #6
    beq PlayNoise
    cpx #4
    beq PlayTriangle
    jmp PlaySquare
@rest:
    rts

; A: MIDI note; X: channel times 2 (0 or 2).
PlaySquare:
    jsr NotePeriod
    txa
    asl a
    tay                         ; Y: register offset, 0 or 4
    lda squareVoice,x
    sta SQUARE1,y
    lda #$08                    ; no sweep
    sta SQUARE1+1,y
    lda periodLow
    sta SQUARE1+2,y
    lda periodHigh
    ora eventLength
    sta SQUARE1+3,y
    rts

PlayTriangle:
    jsr NotePeriod
    lda #$7F
    sta TRIANGLE
    lda periodLow
    sta TRIANGLE+2
    lda periodHigh
    ora eventLength
    sta TRIANGLE+3
    rts

; A: the noise period index.
PlayNoise:
    sta NOISE+2
    lda #$1A                    ; constant volume 10
    sta NOISE
    lda eventLength
    sta NOISE+3
    rts

; The period of MIDI note A into periodLow and periodHigh.
NotePeriod:
    sec
    sbc #FIRST_NOTE
    asl a
    tay
    lda periods,y
    sta periodLow
    lda periods+1,y
    sta periodHigh
    rts

.segment "BSS"
eventLength: .res 1
periodLow:   .res 1
periodHigh:  .res 1

.segment "RODATA"

songStart:
    .word melody, chords, bass, drums

; Duty and volume of the two squares: a bright melody, soft chords.
squareVoice:
    .byte $9B, 0                ; duty 50 %, length counted, volume 11
    .byte $56, 0                ; duty 25 %, volume 6

.include "tune.inc"

; The period for each MIDI note from FIRST_NOTE on: 65536 / period is the
; note's frequency in hertz, to the nearest note, as the emulator plays it.
FIRST_NOTE = 36
periods:
    .word 1002,  946,  893,  843,  795,  751,  708,  669,  631,  596,  562,  531
    .word  501,  473,  446,  421,  398,  375,  354,  334,  316,  298,  281,  265
    .word  250,  236,  223,  211,  199,  188,  177,  167,  158,  149,  141,  133
    .word  125,  118,  112,  105,   99,   94,   89,   84,   79,   74,   70,   66
    .word   63,   59,   56,   53,   50,   47,   44,   42,   39,   37,   35,   33
    .word   31

palette:
    .byte $0F, $30, $01, $21    ; texts white with a dark shadow; stars
    .byte $0F, $02, $10, $30    ; the title: shadow, grey, white
    .byte $0F, $28, $07, $21    ; the hint in yellow
    .byte $0F, $21, $01, $30    ; the subtitle in light blue
    .byte $0F, $00, $20, $16    ; the robot: tin with red eyes
    .byte $0F, $07, $27, $1A    ; copper with green eyes
    .byte $0F, $02, $21, $28    ; blue with yellow eyes
    .byte $0F, $09, $2A, $15    ; green with pink eyes

twinkle:
    .byte $21, $31, $30, $31

; A piece: the name-table address, then tiles up to a 0. A text stands
; centred in its row.
.macro TEXT row, string
    .word $2000 + (row) * 32 + (32 - .strlen(string)) / 2
    .byte string, 0
.endmacro

.macro TITLE_ROW row
    .word $2000 + (3 + row) * 32 + 4
    .repeat 8, letter
        .repeat 3, column
            .byte TILE_BIG + (.strat("01234506", letter) - '0') * 9 + row * 3 + column
        .endrepeat
    .endrepeat
    .byte 0
.endmacro

.macro BORDER row
    .word $2000 + (row) * 32 + 1
    .res 30, TILE_BORDER
    .byte 0
.endmacro

pieces:
    BORDER 1
    TITLE_ROW 0
    TITLE_ROW 1
    TITLE_ROW 2
    TEXT 7, "NES EMULATOR  VERSION 1.4"
    TEXT 22, "ARROWS - WALK    X - COLOUR"
    TEXT 24, "Z - HOP   V - TUNE   C - QUIET"
    TEXT 26, "A JOYSTICK WORKS TOO, SEE"
    TEXT 27, "OPTIONS > USE GAMEPAD"
    BORDER 28
    .word 0

; Stars at places spread by a small xorshift generator over rows 9 to 20.
stars:
    starSeed .set $ACE1
    .repeat 48
        starSeed .set starSeed ^ ((starSeed << 7) & $FFFF)
        starSeed .set starSeed ^ (starSeed >> 9)
        starSeed .set starSeed ^ ((starSeed << 8) & $FFFF)
        .word $2000 + (9 + (starSeed & $FF) .mod 12) * 32 + 1 + (starSeed >> 8) .mod 30
        .byte TILE_STAR_DIM + (starSeed >> 4) .mod 3
    .endrepeat
STAR_BYTES = * - stars

; Palettes by 16 x 16 pixel quarter: the title in palette 1, the subtitle
; in 3, the hint in 2, everything else in 0.
attributes:
    .res 8, $50                 ; rows 0-1: 0; rows 2-3: 1
    .res 8, $F5                 ; rows 4-5: 1; rows 6-7: 3
    .res 32, $00
    .res 8, $A0                 ; rows 26-27: 2
    .res 8, $00

.segment "VECTORS"
    .word nmi, reset, irq

; ---------------------------------------------------------------- tiles

.include "tiles.inc"

.segment "CHARS"
chrStart:

; Puts the next tile at the number given.
.macro AT_TILE number
    .assert (* - chrStart) <= (number) * 16, error, "tiles overlap"
    .res (number) * 16 - (* - chrStart)
.endmacro

    AT_TILE 0
    TILE "........", "........", "........", "........", \
         "........", "........", "........", "........"
    TILE "........", "........", "........", "........", \
         "........", ".....3..", "........", "........"
    TILE "........", "........", "..1.....", ".131....", \
         "..1.....", "........", "........", "........"
    TILE "........", "........", "........", "....3...", \
         "....3...", "..33133.", "....3...", "....3..."
    TILE "........", "22222222", "21222212", "22222222", \
         "22222222", "21222212", "22222222", "........"

.include "font.inc"

    AT_TILE TILE_BIG
.include "title.inc"

; The robot, in the sprite half: head left and right, then two pairs of
; legs.
    AT_TILE 256
    TILE ".......3", ".......1", "...11111", "..122222", \
         "..123322", "..123322", "..122222", "..122111"
    TILE "3.......", "1.......", "11111...", "222221..", \
         "223321..", "223321..", "222221..", "111221.."
    TILE "...11111", "....1222", ".1111223", ".1..1222", \
         "....1222", ".....11.", ".....11.", "....111."
    TILE "11111...", "2221....", "3221111.", "2221..1.", \
         "2221....", ".11.....", ".11.....", ".111...."
    TILE "...11111", "....1222", ".1111223", ".1..1222", \
         "....1222", "....11..", "...11...", "...111.."
    TILE "11111...", "2221....", "3221111.", "2221..1.", \
         "2221....", "..11....", "...11...", "..111..."
