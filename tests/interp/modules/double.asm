; Doubles the 8-byte double at DS:BX: one more in its exponent field.
        cpu 8086
        bits 16
        org 0
        add word [bx + 6], 0x0010
        retf
