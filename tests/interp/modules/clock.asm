; Writes the DOS date, time and version into the text at DS:BX as bytes:
; year (word), month, day, hour, minute, second, major, minor.
        cpu 8086
        bits 16
        org 0
        mov ah, 0x2A
        int 0x21
        mov [bx], cx
        mov [bx + 2], dh
        mov [bx + 3], dl
        mov ah, 0x2C
        int 0x21
        mov [bx + 4], ch
        mov [bx + 5], cl
        mov [bx + 6], dh
        mov ah, 0x30
        int 0x21
        mov [bx + 7], al
        mov [bx + 8], ah
        retf
