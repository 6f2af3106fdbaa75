; ============================================================================
;  THERMO - room thermostat controller for the NEC uPD7508
; ============================================================================
;
;  Hardware
;    Port 0     input   bit 0: comparator of the sensor bridge
;                       bit 1: mains present, bit 2: door contact
;    Port 1     input   keys: bit 0 UP, bit 1 DOWN, bit 2 MODE
;    Port 2     output  segment data of the display, low nibble
;    Port 3     output  bit 0: heater relay, bit 1: fan, bit 3: buzzer
;    Ports 4/5  output  8-bit reference of the DAC for the comparator
;    Port 6     output  digit select of the display
;
;  The temperature is measured by successive approximation: the DAC
;  reference on ports 4 and 5 is stepped until the comparator on port 0
;  changes. The heater follows the set point with a small hysteresis.
;
;  Numbers are written in every notation the assembler knows, so that the
;  translation of each can be checked. A few lines before END are wrong on
;  purpose; each is explained on the line in front of it.
; ============================================================================

	BASE	DEC			; numbers without suffix are decimal

; ----------------------------------------------------------------------------
;  Ports and bits
; ----------------------------------------------------------------------------
PSENS	EQU	0			; sensor comparator and status
PKEYS	EQU	1			; keys
PDISP	EQU	2			; segment data
POUT	EQU	3			; relay, fan and buzzer
PSEL	EQU	6			; digit select

BCOMP	EQU	0			; comparator bit of port 0
BMAINS	EQU	1			; mains present
BDOOR	EQU	2			; door contact
MHEAT	EQU	0001B			; heater relay on port 3
MFAN	EQU	0010B			; fan
MALARM	EQU	1000B			; buzzer
MKEYS	EQU	0111B			; the three keys of port 1

; ----------------------------------------------------------------------------
;  Limits and timing; SET values may be changed per model
; ----------------------------------------------------------------------------
TMIN	SET	5			; lowest set point, degrees
TMAX	SET	30D			; highest set point
TDEF	SET	14H			; default set point, 20 degrees
HYST	set	2			; switching hysteresis
TICKS	EQU	17Q			; timer ticks per half second
BLINK	EQU	7O			; blink period in half seconds
SERDIV	EQU	H'1F			; serial clock divider
DACMID	EQU	X'80			; middle of the DAC range
DACSTEP	EQU	Q'100			; first approximation step
DEFCODE	EQU	D'99			; shown when the sensor fails
KEYMASK	EQU	B'0111			; MKEYS once more, other notation
LOWNIB	Equ	X'0f			; lower-case digits stay as written
OCTMAX	EQU	O'17			; largest nibble, octal
TOPBIT	EQU	1 SHL 3
MIDBIT	EQU	TOPBIT SHR 1
ODDMASK	EQU	NOT 1 AND 0FH
WRAP	EQU	(TMAX + 1) MOD 16
TOGGLE	EQU	MHEAT XOR MFAN
BOTH	EQU	MHEAT OR MFAN
NOFAN	EQU	NOT MFAN AND 0FH	; fan bit cleared
ZCHAR	EQU	'0'			; character code of the digit zero
FANCODE	EQU	0AX			; hexadecimal with the X suffix

; flag bits in FLAGS
FHEAT	EQU	0
FFAN	EQU	1
FBLINK	EQU	2
FALARM	EQU	3

; ----------------------------------------------------------------------------
;  RAM
; ----------------------------------------------------------------------------
	DSEG
	ORG	0
TEMP:	RES	2			; measured temperature, two nibbles
SETPT:	RES	2			; set point
DACVAL:	RES	2			; DAC value during the approximation
STEP:	RES	2			; current approximation step
TICK:	RES	1			; timer ticks
HALFS:	RES	1			; half seconds for blinking
FLAGS:	RES	1			; see the flag bits above
KEYOLD:	RES	1			; keys at the last scan
DIGIT:	RES	1			; digit being shown
DISBUF:	RES	4			; display buffer, one nibble per digit
SERBUF:	RES	2			; byte for the serial line
	ORG	70H
STACK:	RES	16			; stack area
STKTOP	EQU	$			; top of the stack

; ----------------------------------------------------------------------------
;  Reset and interrupt vectors
; ----------------------------------------------------------------------------
	CSEG
	ORG	0
RESET:	DI	0FH			; every interrupt off
	JMP	START			; over the vectors and the CALT table
	ORG	4
	JMP	TIMINT			; timer interrupt

; ----------------------------------------------------------------------------
;  CALT table: entry n holds the low byte of routine n
; ----------------------------------------------------------------------------
	ORG	20H
CREAD:	DET	LOW READT		; measure the temperature
CSHOW:	DET	LOW SHOW		; refresh one display digit
CKEYS:	DET	LOW KEYS		; scan the keys
CDELAY:	DET	LOW DELAY		; short delay
CBEEP:	DET	LOW beep, LOW SEND	; buzzer and serial output

; ----------------------------------------------------------------------------
;  Start: stack, RAM, ports, timer
; ----------------------------------------------------------------------------
START:	LHLI	20H			; scratch pair for the stack pointer
	LAI	LOW(STKTOP)		; low nibble of the stack top
	ST
	LAI	HIGH(STKTOP)		; high nibble
	TAMSP				; SP := A and (HL)

	LHI	0			; clear the RAM below the stack
CLRPG:	LLI	0
CLRLP:	LAI	0
	XIS				; (HL) := 0, next L, skip when L wraps
	JCP	CLRLP
	XAH				; next page of sixteen nibbles
	AISC	1
	NOP
	XAH
	TAH
	SKAEI	7			; stop below the stack page
	JCP	CLRPG

	LAI	0
	OP	POUT			; relay, fan and buzzer off
	OP	PSEL			; no digit selected
	LAI	MIDBIT
	OP3				; port 3 through its own instruction
	LHLI	SETPT			; default set point, low nibble first
	LAI	4
	XIS
	NOP
	LAI	1
	ST
	LHLI	TICK
	LAI	TICKS
	ST
	TAMMOD				; timer mode from A and (HL)
	TIMER				; start the timer
	EI	4			; timer interrupt on
	EI	0			; and the master enable

; ----------------------------------------------------------------------------
;  Main loop
; ----------------------------------------------------------------------------
MAIN:	CALT	CREAD			; measure
	CALT	CKEYS			; keys
	CALT	CSHOW			; display
	CALL	REGUL			; heater and fan
	LHLI	FLAGS
	SKMBF	FALARM			; alarm pending?
	CALT	CBEEP
	HALT				; wait for the next interrupt
	JMP	MAIN

; ----------------------------------------------------------------------------
;  READT: measure the temperature into TEMP
; ----------------------------------------------------------------------------
READT:	LHLI	DACVAL			; start in the middle of the range
	LAI	LOW(DACMID)
	XIS
	NOP
	LAI	HIGH(DACMID)
	ST
	LDEI	DACSTEP			; DE := first step
RDLOOP:	LHLI	DACVAL
	OP54				; DAC := A and (HL)
	CALT	CDELAY			; let the comparator settle
	IP	PSENS
	SKABT	BCOMP			; bridge above the reference?
	JCP	RDDOWN
	TDA				; reference up by the step
	LHLI	DACVAL
	RC
	ACSC
	XIS
	NOP
	TEA
	ACSC
	ST
	JCP	RDNEXT
RDDOWN:	LHLI	DACVAL			; reference down by the step
	TDA
	CMA
	SC
	ACSC
	XIS
	NOP
	TEA
	CMA
	ACSC
	ST
RDNEXT:	XAD				; halve the step: D, E shifted right
	RAR
	XAD
	XAE
	RAR
	XAE
	TEA
	SKAEI	0
	JCP	RDLOOP
	LHLI	DACVAL			; result to TEMP
	LDEI	TEMP
	LAM	HL+
	XAM	DE
	LAM	HL
	IES
	NOP
	XAM	DE
	RT

; ----------------------------------------------------------------------------
;  REGUL: heater on below SETPT - HYST, off at SETPT and above
; ----------------------------------------------------------------------------
REGUL:	PSHHL
	LHLI	TEMP+1			; compare the high nibbles first
	LAM	HL-
	LHLI	SETPT+1
	SKAEM
	JCP	RGDIFF
	LHLI	TEMP
	LAM	HL
	LHLI	SETPT
	SKAEM
	JCP	RGDIFF
	JCP	RGOFF			; equal: switch off
RGDIFF:	ASC				; carry: temperature below the set point
	JCP	RGOFF
RGON:	ORP	POUT,MHEAT		; heater on
	LHLI	FLAGS
	SMB	FHEAT
	POPHL
	RT
RGOFF:	ANP	POUT, ODDMASK		; heater off
	LHLI	FLAGS
	RMB	FHEAT
	SKMBT	FFAN			; fan keeps running while flagged
	ANP	POUT,NOFAN		; fan off as well
	POPHL
	RTS				; the caller skips its next instruction

; ----------------------------------------------------------------------------
;  KEYS: UP and DOWN move the set point between TMIN and TMAX
; ----------------------------------------------------------------------------
KEYS:	IP1				; A := keys
	LHLI	KEYOLD
	SKAEM				; nothing changed: done
	JCP	KYNEW
	RT
KYNEW:	X				; remember the new state
	L
	LHLI	KEYJMP
	JAM	0			; jump by the key code
KEYJMP:	RT				; no key
	JCP	KYUP			; UP
	JCP	KYDOWN			; DOWN
	RT				; both
KYUP:	LHLI	SETPT
	LAM	HL
	SKAEI	TMAX
	IDRS	SETPT
	NOP
	RT
KYDOWN:	LHLI	SETPT
	LAM	HL
	SKAEI	TMIN
	DDRS	SETPT
	NOP
	RT

; ----------------------------------------------------------------------------
;  SHOW: one digit per call, multiplexed over port 6
; ----------------------------------------------------------------------------
SHOW:	LHLI	DIGIT
	LAM	HL
	AISC	1			; next digit, 0 to 3
	NOP
	ANL
	ST
	TAL				; L := digit number
	LAI	0
	OPL				; select it
	LHLT	SEGTAB			; HL := address of the pattern table
	LAMTL				; pattern of the digit
	OP	PDISP
	IPL				; read back for the self test
	EXL
	ORL
	LADR	DISBUF+1
	XADR	DISBUF
	XHDR	DISBUF+2
	XLDR	DISBUF+3
	LEI	0
	LDI	BLINK
	SKDEI	0
	SKEEI	OCTMAX
	SKHEI	7
	SKLEI	3
	DES
	DLS
	ILS
	NOP
	RT

; ----------------------------------------------------------------------------
;  Serial output of the temperature, and the timer interrupt
; ----------------------------------------------------------------------------
SEND:	LHLI	TEMP
	TAMSIO				; shift register := A and (HL)
	SIO				; start the transfer
SNWAIT:	SKI	2			; done?
	JCP	SNWAIT
	LHLI	SERBUF
	TSIOAM				; read what came in
	XDS
	NOP
	LDS
	NOP
	LIS
	NOP
	RT

TIMINT:	PSHHL
	PSHDE
	LHLI	HALFS
	TCNTAM				; count register to A and (HL)
	TSPAM				; stack pointer to A and (HL)
	IDRS	TICK
	JCP	$+2
	SKC
	XAL
	POPDE
	POPHL
	RTPSW				; back, flags restored

; the beeper, written in lower case: labels and comments keep their case
beep:	lhli	flags
	smb	falarm
	lai	malarm
	op	pout
	call	delay
	lai	' '			; a blank as a constant
	op	pout
	rmb	falarm
	nop
	rt

DELAY:	LAI	LOWNIB			; count up to the carry
DLLOOP:	AISC	1
	JCP	DLLOOP
	RT

; ----------------------------------------------------------------------------
;  Tables
; ----------------------------------------------------------------------------
; seven-segment patterns, segment a in bit 0
SEGTAB:	DB	00111111B, 00000110B, 01011011B, 01001111B	; 0 to 3
	DB	01100110B, 01101101B, 01111101B, 00000111B	; 4 to 7
	DB	01111111B, 01101111B				; 8 and 9
	DB	B'01110111, 1111100B, 39H, 5EH, 79H, 71H	; A to F
	DET	HIGH SEGTAB, LOW SEGTAB, $ - SEGTAB		; where and how long

MSGTAB:	DB	'TEMP',0		; label carried onto the string line
	DB	'SET ',ZCHAR,0
	DB	'HOT!', 0DH, 0AH, 0
	DB	1,'ERR',DEFCODE
	DB	'SAY "HI"',0		; double quotes are doubled
	DB	'door open'		; a comment after the last string stays
	DET	'ok','',0		; the second string is empty
	DB	'A','B',''' 		; character constants, not strings
	DB	' ','-','E', KEYMASK OR 1000B
	DB	'no end quote ; this belongs to the string

; ----------------------------------------------------------------------------
;  Deliberate faults, to show how the translator marks them
; ----------------------------------------------------------------------------
; fault 46: LAI takes one operand
	LAI	5 6
; fault 42: the port and the mask of ANP need a comma between them
	ANP	POUT 0EH
; fault 46: a quote inside a string ends it; write the quote as ''' instead
MSGERR:	DB	'IT''S',0
; fault 46: a label in front of a symbol definition makes SIZE a mnemonic
N:	SIZE	EQU	5
; fault 2: a quote at the very end of a line after CSEG
	CSEG	'

	END	RESET
