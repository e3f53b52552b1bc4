; Runs an 80186 instruction (PUSHA), which the 8086 does not have.
        bits 16
        org 0
        nop
        db 0x60
        retf
