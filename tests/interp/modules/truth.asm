; Stores 5 into the truth word at DS:BX when it is 0, else 0.
        cpu 8086
        bits 16
        org 0
        cmp word [bx], 0
        mov word [bx], 0
        jne done
        mov word [bx], 5
done:   retf
