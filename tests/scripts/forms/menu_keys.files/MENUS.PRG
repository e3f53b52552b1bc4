* MENU keys: each case puts four prompts, starts the bar from pick,
* and writes the stored choice to the alternate file
SET TALK OFF
SET ALTERNATE TO LOG.TXT
SET ALTERNATE ON
CLEAR
* Enter on the first item
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Enter on the first item:", pick
SET CONSOLE ON
* the variable's 3 starts the bar on item 3
pick = 3
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "the variable's 3 starts the bar on item 3:", pick
SET CONSOLE ON
* 0 starts on item 1
pick = 0
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "0 starts on item 1:", pick
SET CONSOLE ON
* 40 starts on item 1
pick = 40
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "40 starts on item 1:", pick
SET CONSOLE ON
* a text starts on item 1
pick = "text"
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "a text starts on item 1:", pick
SET CONSOLE ON
* 2.9 starts on item 2
pick = 2.9
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "2.9 starts on item 2:", pick
SET CONSOLE ON
* Up on the first goes to the last
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Up on the first goes to the last:", pick
SET CONSOLE ON
* Down on the last goes to the first
pick = 4
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Down on the last goes to the first:", pick
SET CONSOLE ON
* Right moves down
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Right moves down:", pick
SET CONSOLE ON
* Left moves up
pick = 3
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Left moves up:", pick
SET CONSOLE ON
* Ctrl-S moves up, a key in MENU
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Ctrl-S moves up, a key in MENU:", pick
SET CONSOLE ON
* PgUp to the first
pick = 3
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "PgUp to the first:", pick
SET CONSOLE ON
* Home to the first
pick = 3
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Home to the first:", pick
SET CONSOLE ON
* PgDn to the last
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "PgDn to the last:", pick
SET CONSOLE ON
* End to the last
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "End to the last:", pick
SET CONSOLE ON
* Esc gives 0 after moving
pick = 2
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Esc gives 0 after moving:", pick
SET CONSOLE ON
* Ctrl-Q gives 0
pick = 2
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Ctrl-Q gives 0:", pick
SET CONSOLE ON
* Ctrl-W takes the bar
pick = 3
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Ctrl-W takes the bar:", pick
SET CONSOLE ON
* Ctrl-End takes the bar
pick = 2
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Ctrl-End takes the bar:", pick
SET CONSOLE ON
* F1 ends with the bar
pick = 2
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "F1 ends with the bar:", pick
SET CONSOLE ON
* Ctrl-Home ends with the bar
pick = 3
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "Ctrl-Home ends with the bar:", pick
SET CONSOLE ON
* the hot key of a prompt after blanks
pick = 2
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "the hot key of a prompt after blanks:", pick
SET CONSOLE ON
* two items share D: the first
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "two items share D: the first:", pick
SET CONSOLE ON
* a capital works alike
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "a capital works alike:", pick
SET CONSOLE ON
* a Cyrillic hot key as typed
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "a Cyrillic hot key as typed:", pick
SET CONSOLE ON
* its capital is no hot key
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "its capital is no hot key:", pick
SET CONSOLE ON
* another key does nothing
pick = 1
@ 1,0 PROMPT " Add"
@ 2,0 PROMPT "Delete"
@ 3,0 PROMPT "delete all"
@ 4,0 PROMPT "добавить"
MENU TO pick
SET CONSOLE OFF
? "another key does nothing:", pick
SET CONSOLE ON
* No items: one key, and 0
pick = 3
MENU TO pick
SET CONSOLE OFF
? "no items:", pick
SET CONSOLE ON
* 33 prompts: the last one is not offered, and all are gone afterwards
i = 1
DO WHILE i <= 33
  @ MOD(i - 1, 11) + 5, INT((i - 1) / 11) * 20 PROMPT "item" + STR(i, 3)
  i = i + 1
ENDDO
MENU TO pick
SET CONSOLE OFF
? "33 prompts, End:", pick
SET CONSOLE ON
MENU TO pick
SET CONSOLE OFF
? "after them:", pick
SET CONSOLE ON
* A new variable; the message of the selected item on row 24; a prompt cut at the last cell
SET ALTERNATE OFF
SET ALTERNATE TO
CLEAR
SET MESSAGE TO 20
@ 1,0 PROMPT "Сохранить" MESSAGE "Записать запись"
@ 2,0 PROMPT "Отменить"
@ 24,70 PROMPT "0123456789abcdef"
MENU TO fresh
@ 5,0 SAY "fresh:" + STR(fresh)
QUIT
