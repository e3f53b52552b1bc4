; Divides by zero without a handler.
        cpu 8086
        bits 16
        org 0
        mov ax, 10
        xor bl, bl
        div bl
        retf
