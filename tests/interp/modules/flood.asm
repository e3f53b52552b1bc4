; Writes 'X' over 16 bytes from DS:BX, past any short text.
        cpu 8086
        bits 16
        org 0
        push di
        push ds
        pop es
        mov di, bx
        mov al, 'X'
        mov cx, 16
        cld
        rep stosb
        pop di
        retf
