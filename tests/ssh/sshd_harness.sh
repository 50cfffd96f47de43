#!/usr/bin/env bash
# A real sshd for the maintenance tests, inside the network and mount
# namespaces that the test process made for itself (unshare --mount --net):
# loopback is brought up there, test copies of /etc/passwd and /etc/shadow are
# bind-mounted over the real ones (visible inside these namespaces only), and
# sshd listens on 127.0.0.2:22 with passwords only, no PAM, host keys of the
# test, and the fake camera as its forced command. Nothing reaches another
# address: the namespace has no interface but loopback.
#
#   sshd_harness.sh setup STATE ROOTPW USERPW   namespace, accounts, keys
#   sshd_harness.sh start STATE KEY             KEY: a or b (the second host key)
#   sshd_harness.sh stop STATE                  ends the sshd started above by its pid
#   sshd_harness.sh rootpw STATE PASSWORD       root's password from now on
#   sshd_harness.sh teardown STATE              the real /etc/passwd and /etc/shadow again
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cmd="$1"
state="$2"

hash_of() {
  openssl passwd -6 -salt "qvconssh$RANDOM" "$1"
}

# The shadow copy is rewritten in place, so the bind mount sees the change.
set_password() {   # account password
  local line
  line="$1:$(hash_of "$2"):19000:0:99999:7:::"
  grep -v "^$1:" "$state/shadow" >"$state/shadow.new" || true
  echo "$line" >>"$state/shadow.new"
  cat "$state/shadow.new" >"$state/shadow"
  rm -f "$state/shadow.new"
}

case "$cmd" in
setup)
  rootpw="$3"
  userpw="$4"
  [ "$(id -u)" -eq 0 ] || { echo "sshd_harness: needs root" >&2; exit 1; }
  [ -x /usr/sbin/sshd ] || { echo "sshd_harness: no /usr/sbin/sshd (openssh-server)" >&2; exit 1; }
  # Refuse to touch the machine's own files outside a namespace of our own.
  [ "$(readlink /proc/self/ns/net)" != "$(readlink /proc/1/ns/net)" ] ||
    { echo "sshd_harness: not inside a network namespace of its own" >&2; exit 1; }
  [ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt)" ] ||
    { echo "sshd_harness: not inside a mount namespace of its own" >&2; exit 1; }
  mkdir -p "$state"/{home-root,home-user,sandbox,keys}
  chmod 755 "$state" "$state/sandbox"
  ip link set lo up
  mount --make-rprivate /
  grep -v '^root:\|^user:' /etc/passwd >"$state/passwd"
  echo "root:x:0:0:root:$state/home-root:/bin/sh" >>"$state/passwd"
  echo "user:x:4242:100:camera user:$state/home-user:/bin/sh" >>"$state/passwd"
  grep -q '^sshd:' "$state/passwd" || echo "sshd:x:4243:65534::/run/sshd:/usr/sbin/nologin" >>"$state/passwd"
  grep -v '^root:\|^user:' /etc/shadow >"$state/shadow" || true
  chmod 600 "$state/shadow"
  set_password root "$rootpw"
  set_password user "$userpw"
  mount --bind "$state/passwd" /etc/passwd
  mount --bind "$state/shadow" /etc/shadow
  chown user "$state/home-user"
  mkdir -p /run/sshd
  chmod 755 /run/sshd
  for k in a b; do
    [ -f "$state/keys/host_$k" ] || ssh-keygen -q -t ed25519 -N '' -C "qvcon test host key $k" -f "$state/keys/host_$k"
  done
  : >"$state/transcript"
  : >"$state/faults"
  chmod 666 "$state/transcript" "$state/faults"
  ;;
start)
  key="$3"
  cat >"$state/sshd_config" <<CFG
ListenAddress 127.0.0.2:22
HostKey $state/keys/host_$key
PidFile $state/sshd.pid
UsePAM no
PasswordAuthentication yes
PermitEmptyPasswords no
KbdInteractiveAuthentication no
PubkeyAuthentication no
AuthorizedKeysFile none
PermitRootLogin yes
StrictModes no
MaxStartups 100:30:200
MaxAuthTries 3
LogLevel VERBOSE
# No sftp subsystem: like the cameras, file copies speak scp (pscp falls back to it).
ForceCommand $here/fake_camera.sh $state
CFG
  rm -f "$state/sshd.pid"
  /usr/sbin/sshd -f "$state/sshd_config" -E "$state/sshd.log"
  for _ in $(seq 1 200); do
    [ -s "$state/sshd.pid" ] && exit 0
    sleep 0.05
  done
  echo "sshd_harness: sshd did not start" >&2
  cat "$state/sshd.log" >&2 || true
  exit 1
  ;;
stop)
  if [ -s "$state/sshd.pid" ]; then
    pid="$(cat "$state/sshd.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    rm -f "$state/sshd.pid"
  fi
  ;;
rootpw)
  set_password root "$3"
  ;;
teardown)
  umount /etc/shadow 2>/dev/null || true
  umount /etc/passwd 2>/dev/null || true
  ;;
*)
  echo "sshd_harness: unknown command $cmd" >&2
  exit 2
  ;;
esac
