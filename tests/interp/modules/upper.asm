; Upper-cases the Latin letters of the zero-terminated text at DS:BX in place.
        cpu 8086
        bits 16
        org 0
        push si
        mov si, bx
next:   mov al, [si]
        test al, al
        jz done
        cmp al, 'a'
        jb skip
        cmp al, 'z'
        ja skip
        sub al, 'a' - 'A'
        mov [si], al
skip:   inc si
        jmp next
done:   pop si
        retf
