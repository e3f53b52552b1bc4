; Asks the BIOS disk service, which no module may use.
        cpu 8086
        bits 16
        org 0
        mov ah, 0x02
        int 0x13
        retf
