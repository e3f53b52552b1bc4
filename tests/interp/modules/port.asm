; Reads the keyboard controller's port.
        cpu 8086
        bits 16
        org 0
        in al, 0x60
        retf
