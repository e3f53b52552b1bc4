; Returns at once.
        cpu 8086
        bits 16
        org 0
        retf
