#!/usr/bin/python3
"""vsftpd on 127.0.0.1 for the tests, standalone with a config of its own.

Prints "PORT <n>" once the server answers, or "SKIP <reason>" when it cannot
run here, then serves until stdin closes or it is killed.

The client logs on as the virtual user corvasta-ftp with --password, checked
by a PAM service of this server's own; vsftpd works for it as a system
account made for this server alone, which has no password and no shell
that logs in. The account and the PAM service are removed when the server
ends; for a server killed with its test program, the program's guardian
removes them (a command in the test home's leftovers folder,
tests/support/leftover_guard.h), and those left otherwise go the next time
a server starts.
The test's files are handed to the account as the root folder is
(chown --reference to --root).
"""
import argparse
import atexit
import dbm.ndbm
import os
import pwd
import signal
import socket
import subprocess
import sys
import threading
import time

VSFTPD = "/usr/sbin/vsftpd"
USER = "corvasta-ftp"
ACCOUNT_PREFIX = "corvasta-ftp-"

ap = argparse.ArgumentParser()
ap.add_argument("--root", required=True)
ap.add_argument("--work", required=True, help="folder for the config, log and chroot stub")
ap.add_argument("--password", default="s3cret")
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--implicit", action="store_true")
ap.add_argument("--client-ca", help="require a client certificate signed by this")
ap.add_argument("--tls13-only", action="store_true",
                help="refuse TLS below 1.3 (vsftpd has no switch: OpenSSL's configuration does it)")
args = ap.parse_args()


def skip(reason):
    print("SKIP " + reason, flush=True)
    sys.exit(0)


if not os.path.exists(VSFTPD):
    skip("vsftpd is not installed (scripts/deps test)")
if os.geteuid() != 0:
    skip("vsftpd works as a system account; creating it needs root")

def run_locked(cmd, stdin=None, done=lambda: False):
    """Tests start servers in parallel: the user database may be locked,
    or another starter may have done the change already."""
    for _ in range(300):
        if subprocess.run(cmd, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return True
        if done():
            return True
        time.sleep(0.1)
    return False


def user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def pam_file(owner):
    return "/etc/pam.d/%s%d" % (ACCOUNT_PREFIX, owner)


def remove_account(owner):
    name = "%s%d" % (ACCOUNT_PREFIX, owner)
    ok = run_locked(["userdel", "--force", name], done=lambda: not user_exists(name))
    try:
        os.unlink(pam_file(owner))
    except FileNotFoundError:
        pass
    return ok


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


# What servers that were killed before they could clean up left behind.
for entry in pwd.getpwall():
    suffix = entry.pw_name[len(ACCOUNT_PREFIX):]
    if entry.pw_name.startswith(ACCOUNT_PREFIX) and suffix.isdigit() and not alive(int(suffix)):
        remove_account(int(suffix))
for name in os.listdir("/etc/pam.d"):
    suffix = name[len(ACCOUNT_PREFIX):]
    if name.startswith(ACCOUNT_PREFIX) and suffix.isdigit() and not alive(int(suffix)):
        remove_account(int(suffix))

# vsftpd enters the home folder before local_root: "/" always exists.
ACCOUNT = "%s%d" % (ACCOUNT_PREFIX, os.getpid())
# Undone by the test program's guardian should this server be killed.
leftover = None
if os.environ.get("CORVASTA_TEST_HOME"):
    leftovers = os.path.join(os.environ["CORVASTA_TEST_HOME"], ".leftovers")
    os.makedirs(leftovers, exist_ok=True)
    leftover = os.path.join(leftovers, ACCOUNT)
    with open(leftover, "w") as f:
        # The user database may be locked by a server starting beside it.
        f.write("for i in $(seq 100); do id %s >/dev/null 2>&1 || break; userdel --force %s; sleep 0.1; done\n"
                "rm -f %s\n" % (ACCOUNT, ACCOUNT, pam_file(os.getpid())))
if not run_locked(["useradd", "--system", "--no-create-home", "--home-dir", "/", "--shell", "/usr/sbin/nologin",
                   "--comment", "vsftpd test server (removed when it ends)", ACCOUNT],
                  done=lambda: user_exists(ACCOUNT)):
    print("FAILED could not create the account " + ACCOUNT, flush=True)
    sys.exit(1)
entry = pwd.getpwnam(ACCOUNT)
removed = threading.Lock()
server = None


def stop_server():
    """The server and the sessions it forked: they work as the account."""
    if server is not None:
        try:
            os.killpg(server.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def clean_up():
    if not removed.acquire(blocking=False):
        return
    stop_server()
    if server is not None:
        server.wait()
    if remove_account(os.getpid()) and leftover:
        os.unlink(leftover)


atexit.register(clean_up)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
signal.signal(signal.SIGHUP, lambda *_: sys.exit(1))
signal.signal(signal.SIGINT, lambda *_: sys.exit(1))

# The virtual user's password, in a database only root reads and only this
# server's PAM service asks.
logins = os.path.join(args.work, "logins")
old_umask = os.umask(0o077)
with dbm.ndbm.open(logins, "n", 0o600) as db:
    db[USER.encode()] = args.password.encode()
os.umask(old_umask)
with open(pam_file(os.getpid()), "w") as f:
    f.write("auth required pam_userdb.so db=%s\n"
            "account required pam_permit.so\n"
            "session required pam_permit.so\n" % logins)

# The user must reach its root through the temporary folders above it.
folder = os.path.abspath(args.root)
while folder not in ("/", "/tmp") and folder:
    os.chmod(folder, os.stat(folder).st_mode | 0o055)
    folder = os.path.dirname(folder)
os.chown(args.root, entry.pw_uid, entry.pw_gid)

empty = os.path.join(args.work, "empty")
os.makedirs(empty, exist_ok=True)
os.chmod(empty, 0o755)

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]

conf = [
    "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", "listen_port=%d" % port,
    "background=NO", "anonymous_enable=NO", "local_enable=YES", "write_enable=YES",
    "local_umask=022", "local_root=" + args.root, "chroot_local_user=YES",
    "allow_writeable_chroot=YES", "userlist_enable=NO", "pam_service_name=" + os.path.basename(pam_file(os.getpid())),
    "guest_enable=YES", "guest_username=" + ACCOUNT, "virtual_use_local_privs=YES",
    "secure_chroot_dir=" + empty, "seccomp_sandbox=NO", "isolate=NO", "isolate_network=NO",
    "utf8_filesystem=YES", "mdtm_write=YES", "use_localtime=NO", "pasv_enable=YES",
    "port_enable=YES", "connect_from_port_20=NO", "xferlog_enable=YES",
    "vsftpd_log_file=" + os.path.join(args.work, "vsftpd.log"), "log_ftp_protocol=YES",
    "dirmessage_enable=NO", "ftpd_banner=Test vsftpd ready.",
]
if args.cert:
    conf += [
        "ssl_enable=YES", "rsa_cert_file=" + args.cert, "rsa_private_key_file=" + args.key,
        "implicit_ssl=" + ("YES" if args.implicit else "NO"), "require_ssl_reuse=YES",
        "force_local_logins_ssl=YES", "force_local_data_ssl=YES", "ssl_ciphers=HIGH",
        "ssl_tlsv1=YES", "ssl_sslv2=NO", "ssl_sslv3=NO",
    ]
    if args.client_ca:
        conf += ["require_cert=YES", "validate_cert=YES", "ca_certs_file=" + args.client_ca]
conf_file = os.path.join(args.work, "vsftpd.conf")
with open(conf_file, "w") as f:
    f.write("\n".join(conf) + "\n")

env = dict(os.environ)
if args.tls13_only:
    ssl_conf = os.path.join(args.work, "openssl.cnf")
    with open(ssl_conf, "w") as f:
        f.write("openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                "[tls]\nMinProtocol = TLSv1.3\n")
    env["OPENSSL_CONF"] = ssl_conf
# A group of its own: the sessions it forks end with it.
server = subprocess.Popen([VSFTPD, conf_file], stdin=subprocess.DEVNULL, env=env, start_new_session=True)

deadline = time.monotonic() + 10
while True:
    if server.poll() is not None:
        print("FAILED vsftpd exited with %d" % server.returncode, flush=True)
        sys.exit(1)
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        break
    except OSError:
        if time.monotonic() > deadline:
            print("FAILED vsftpd does not listen", flush=True)
            sys.exit(1)
        time.sleep(0.05)

print("PORT %d" % port, flush=True)


def watch_stdin():
    sys.stdin.read()
    stop_server()


threading.Thread(target=watch_stdin, daemon=True).start()
server.wait()
clean_up()
