; Reads one key through the BIOS into byte 0 of the text at DS:BX, then a
; line through DOS function 0Ah into the buffer from byte 1 (at most 5
; characters).
        cpu 8086
        bits 16
        org 0
        mov ah, 0
        int 0x16
        mov [bx], al
        mov byte [bx + 1], 6
        lea dx, [bx + 1]
        mov ah, 0x0A
        int 0x21
        retf
