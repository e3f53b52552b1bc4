TEXT
Hello, &world ;
  indented line
Текст
ENDTEXT
? "after"
DO inner
? "back in outer"
RETURN
