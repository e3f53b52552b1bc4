; Never returns.
        cpu 8086
        bits 16
        org 0
again:  jmp again
