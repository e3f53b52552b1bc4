; Installs its own divide-error handler, divides by zero, and stores what
; the handler saw ('D') into the first byte of the text at DS:BX.
        cpu 8086
        bits 16
        org 0
        xor ax, ax
        mov es, ax
        mov word [es:0], handler
        mov [es:2], cs
        mov ax, 10
        xor cl, cl
        div cl
        retf
handler:
        mov byte [bx], 'D'
        iret
