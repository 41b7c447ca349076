#!/usr/bin/env bash
# Starts and stops the services the tests need: a private Firebird server on
# 127.0.0.1 with its own configuration, security database and SYSDBA password.
# It never touches a Firebird server of the machine.
#
#   scripts/test-services.sh start   prints nothing; writes build/test/fbserver/env
#   scripts/test-services.sh stop
#
# Tests find the server through TALVEX_FB_TEST_PORT and the password file named
# by TALVEX_FB_TEST_PASSWORD_FILE (mode 0600), exported by ./test from the env file.
set -euo pipefail
cd "$(dirname "$0")/.."

dir="$PWD/build/test/fbserver"
# The engine's folder lies in the machine's multiarch library folder
# (x86_64-linux-gnu, aarch64-linux-gnu, ...): take it from the package's files.
fbroot=$( (dpkg -L firebird3.0-server-core 2>/dev/null || true) | sed -n 's|/intl$||p' | grep -m1 '/firebird/3\.0$' || true)

stop() {
    if [ -f "$dir/server.pid" ]; then
        pid=$(cat "$dir/server.pid")
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$dir/server.pid"
    fi
}

port_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
    stop
    if [ ! -x /usr/sbin/firebird ] || [ ! -d "$fbroot" ]; then
        echo "test-services: Firebird server is not installed" >&2
        return 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir/lock"
    chmod 700 "$dir"
    cp -r "$fbroot/intl" "$dir/intl"
    ln -s "$fbroot/firebird.msg" "$dir/firebird.msg"
    ln -s "$fbroot/plugins.conf" "$dir/plugins.conf"
    ln -s "$fbroot/plugins" "$dir/plugins"
    cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"

    port=""
    for _ in $(seq 20); do
        candidate=$((20000 + RANDOM % 20000))
        if port_free "$candidate"; then
            port=$candidate
            break
        fi
    done
    [ -n "$port" ] || { echo "test-services: no free port" >&2; return 1; }

    cat >"$dir/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
ServerMode = SuperClassic
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
CONF
    cat >"$dir/databases.conf" <<CONF
security.db = $dir/security3.fdb
CONF

    umask 077
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/sysdba.password"
    # The password goes to isql through its input, never on a command line.
    {
        printf "create or alter user SYSDBA password '%s' using plugin Srp;\n" "$(cat "$dir/sysdba.password")"
        printf "commit;\n"
    } | FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" isql-fb -q -user SYSDBA "$dir/security3.fdb" >"$dir/setup.log" 2>&1 || {
        echo "test-services: cannot set up the security database" >&2
        cat "$dir/setup.log" >&2
        return 1
    }

    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" nohup /usr/sbin/firebird >"$dir/server.log" 2>&1 &
    echo $! >"$dir/server.pid"
    for _ in $(seq 100); do
        if ! port_free "$port"; then
            printf 'TALVEX_FB_TEST_PORT=%s\nTALVEX_FB_TEST_PASSWORD_FILE=%s\n' "$port" "$dir/sysdba.password" >"$dir/env"
            return 0
        fi
        sleep 0.1
    done
    echo "test-services: the Firebird server did not start" >&2
    cat "$dir/server.log" >&2
    stop
    return 1
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
