#!/usr/bin/env bash
# Operating-system specifics belong in platform/ only, and platform/ stays
# free of widgets.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
dirs=()
for d in library output returns returns_ui maintenance installer tools testsupport; do
    [ -d "$d" ] && dirs+=("$d")
done
hits=$(grep -rnE '\bQ_OS_|#\s*if(def|ndef)?\s*.*\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|WIN32|_MSC_VER|__MINGW32__)\b' \
    --include='*.h' --include='*.cpp' --include='*.hpp' "${dirs[@]}" || true)
if [ -n "$hits" ]; then
    echo "Operating-system conditionals outside platform/:" >&2
    echo "$hits" >&2
    status=1
fi
hits=$(grep -rnE '#\s*include\s*[<"](QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QMessageBox|QLabel|QPushButton)' \
    --include='*.h' --include='*.cpp' platform || true)
if [ -n "$hits" ]; then
    echo "platform/ must not use widgets:" >&2
    echo "$hits" >&2
    status=1
fi
exit $status
