# Stands in for an editor: keeps what it was given, adds a line.
cp "$1" GOT.TXT
case "$1" in /*) ;; *) echo "not a full path: $1"; exit 1 ;; esac
printf '? "добавлено"\r\n' >> "$1"
