; Writes a line through DOS (int 21h, 09h), then "8086" straight into the
; text video memory at row 10, column 2 (B000h when the BIOS says monochrome).
        cpu 8086
        bits 16
        org 0
        push ds
        push cs
        pop ds
        mov dx, message
        mov ah, 0x09
        int 0x21
        mov ax, 0x0040
        mov es, ax
        mov ax, 0xB800
        cmp byte [es:0x49], 7
        jne colour
        mov ax, 0xB000
colour: mov es, ax
        mov di, (10 * 80 + 2) * 2
        mov si, direct
        mov cx, 4
        mov ah, 0x1E
copy:   lodsb
        stosw
        loop copy
        pop ds
        retf
message: db "Hello from 8086", 13, 10, "$"
direct:  db "8086"
