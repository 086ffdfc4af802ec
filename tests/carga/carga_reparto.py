#!/usr/bin/env python3
"""The data service shared fairly under a crowd, on loopback, bounded in time.

    carga_reparto.py WSDATA_SERVER START_WSDATA STOP_WSDATA [DSN]

DSN defaults to the SQLite source of the test services (BULTERA_TEST_DSNS).

A freshly started service meets, all at once: 528 bare TCP connections from
33 loopback addresses (16 each, each reopened a second after the service
closes it), 60
chunked uploads from 60 addresses (each sends chunks until the service stops
it, then starts again), and 40 wrong passwords for the office's own user from
one address. Meanwhile a workstation of the office, from an address of its
own, at work since before the crowd came, makes a request every 0.5 s, and
afterwards another workstation logs in for the first time. It fails unless
every request of the workstation was answered, within a second, the new one
was let in,
the service's memory stayed under 300 MB, its log grew by less than 1 MB, a
client refused for load was told so in words, and the wrong passwords were
locked out. Every loop is bounded; the whole run stops by itself within about
two minutes. Only 127.0.0.0/8 addresses are used.
"""
import http.client
import json
import os
import selectors
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

ALIAS, USER, PASSWORD = 'REPARTO', 'oficina', 'clave-del-reparto'
WRONG = 'no-es-la-clave'
BARE_ADDRESSES = ['127.0.1.%d' % n for n in range(1, 34)]        # 33
BARE_EACH = 16                                                   # 528 in all
UPLOAD_ADDRESSES = ['127.0.2.%d' % n for n in range(1, 61)]      # 60
GUESS_ADDRESS = '127.0.3.1'
WRONG_TRIES = 40
OFFICE_ADDRESS = '127.0.4.1'
PROBE_ADDRESS = '127.0.5.1'          # fills its cap, then asks once more
OFFICE_REQUESTS = 80
OFFICE_SPACING = 0.5
BUSY = 'El servicio de datos está ocupado; reintente en unos segundos'


def body(user, password, action='CONNECT', query=''):
    return ('<wsdata><Alias>%s</Alias><Username>%s</Username><Password>%s</Password>'
            '<Action>%s</Action><Query>%s</Query></wsdata>' % (ALIAS, user, password, action, query))


def context(ca):
    ctx = ssl.create_default_context(cafile=ca)
    ctx.check_hostname = False
    return ctx


def bare(port, stop, placed):
    """528 connections that never say a word, reopened when the service closes them;
    `placed` is set once the first round of them is connected."""
    sel = selectors.DefaultSelector()
    opened = 0

    def connect(address):
        nonlocal opened
        s = socket.socket()
        s.setblocking(False)
        s.bind((address, 0))
        try:
            s.connect(('127.0.0.1', port))
        except BlockingIOError:
            pass
        sel.register(s, selectors.EVENT_READ, address)
        opened += 1

    for a in BARE_ADDRESSES:
        for _ in range(BARE_EACH):
            connect(a)
    placed.set()
    again = []  # (when, address): a closed one comes back a second later
    while not stop.is_set() and opened < 100000:
        now = time.monotonic()
        while again and again[0][0] <= now:
            connect(again.pop(0)[1])
        for key, _ in sel.select(timeout=0.1):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b''
            if not data:  # closed by the service: it takes its place again
                sel.unregister(s)
                s.close()
                again.append((time.monotonic() + 1.0, key.data))
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    return opened


def uploader(port, ca, address, stop, seen, lock, started):
    """A chunked body that never ends, from its own address, started again when stopped."""
    ctx = context(ca)
    chunk = b'10000\r\n' + b'x' * 0x10000 + b'\r\n'
    for _ in range(200):
        if stop.is_set():
            return
        try:
            raw = socket.create_connection(('127.0.0.1', port), timeout=10,
                                           source_address=(address, 0))
            s = ctx.wrap_socket(raw)
            s.sendall(b'POST /ws/wsdata.exe HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n')
            s.sendall(chunk)
            started.release()
            for _ in range(256):              # at most 16 MB a body, about 1 MB/s
                if stop.is_set():
                    break
                s.sendall(chunk)
                time.sleep(0.05)
            s.settimeout(5)
            answer = s.recv(200).decode('latin-1')
            s.close()
        except (OSError, ssl.SSLError):
            answer = ''
        with lock:
            seen['uploads'] += 1
            if ' 503 ' in answer:
                seen['uploads_busy'] += 1
        time.sleep(0.2)


def attackers(port, ca, stop_file, ready_file):
    """The crowd, in a process of its own so that it does not take the
    workstation's turns at the interpreter: writes ready_file once every bare
    connection is placed and every upload has sent its first chunk, runs until
    stop_file appears (at most three minutes) and prints what it saw as JSON."""
    stop = threading.Event()
    lock = threading.Lock()
    seen = {'uploads': 0, 'uploads_busy': 0, 'bare_opened': 0}

    placed = threading.Event()
    started = threading.Semaphore(0)

    def run_bare():
        seen['bare_opened'] = bare(port, stop, placed)

    threads = [threading.Thread(target=run_bare)]
    threads += [threading.Thread(target=uploader, args=(port, ca, a, stop, seen, lock, started))
                for a in UPLOAD_ADDRESSES]
    for t in threads:
        t.daemon = True
        t.start()
    limit = time.monotonic() + 180
    if placed.wait(timeout=60) and all(started.acquire(timeout=max(0.0, limit - time.monotonic()))
                                       for _ in UPLOAD_ADDRESSES):
        open(ready_file, 'w').close()
    while not os.path.exists(stop_file) and time.monotonic() < limit:
        time.sleep(0.1)
    stop.set()
    for t in threads:
        t.join(timeout=20)
    print(json.dumps(seen))
    return 0


class Office:
    def __init__(self, port, ca):
        self.port, self.ctx = port, context(ca)
        self.conn = None
        self.latencies, self.failures = [], []

    def request(self, user, password, action='CONNECT', query='', address=OFFICE_ADDRESS):
        c = http.client.HTTPSConnection('127.0.0.1', self.port, context=self.ctx, timeout=10,
                                        source_address=(address, 0))
        c.request('POST', '/ws/wsdata.exe', body(user, password, action, query))
        r = c.getresponse()
        text = r.read().decode('utf-8', 'replace')
        c.close()
        return r.status, text

    def work(self):
        for i in range(OFFICE_REQUESTS):
            start = time.monotonic()
            try:
                # A workstation keeps its connection, and opens another when it is gone.
                if self.conn is None:
                    self.conn = http.client.HTTPSConnection(
                        '127.0.0.1', self.port, context=self.ctx, timeout=10,
                        source_address=(OFFICE_ADDRESS, 0))
                self.conn.request('POST', '/ws/wsdata.exe',
                                  body(USER, PASSWORD, 'ACTIVE', 'select+%d+as+n' % i))
                text = self.conn.getresponse().read().decode('utf-8', 'replace')
            except (OSError, ssl.SSLError, http.client.HTTPException) as e:
                self.conn = None
                text = 'sin respuesta: %r' % e
            took = time.monotonic() - start
            self.latencies.append(took)
            if '<Error>0</Error>' not in text:
                self.failures.append('request %d: %s' % (i, text[:200]))
            time.sleep(max(0.0, OFFICE_SPACING - took))


def rss_watch(pid, stop, peak):
    while not stop.is_set():
        try:
            with open('/proc/%s/status' % pid) as f:
                for line in f:
                    if line.startswith('VmRSS:'):
                        peak[0] = max(peak[0], int(line.split()[1]) // 1024)
        except OSError:
            return
        time.sleep(0.2)


def main():
    if sys.argv[1] == '--atacantes':
        return attackers(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5])
    server, start_script, stop_script = sys.argv[1:4]
    dsn = sys.argv[4] if len(sys.argv) > 4 else dict(
        e.split('=', 1) for e in os.environ.get('BULTERA_TEST_DSNS', '').split(',') if '=' in e
    ).get('sqlite')
    if not dsn:
        print('reparto: no SQLite data source (scripts/test-services)', file=sys.stderr)
        return 1 if os.environ.get('BULTERA_TEST_ALL_SERVICES') else 77
    folder = tempfile.mkdtemp(prefix='bultera-reparto-')
    failures = []
    hostile = None
    try:
        config = os.path.join(folder, 'wsdata.ini')
        subprocess.run([server, '--config', config, '--set-user', ALIAS, USER, '--conexion',
                        'DSN=%s;UID=sysdba' % dsn, '--clave-conexion'],
                       input=PASSWORD + '\nplumbvane\n', text=True, check=True,
                       capture_output=True)
        # The service's own limits, the ones an office runs with.
        env = dict(os.environ, WSDATA_SERVER=server)
        # The test build carries AddressSanitizer: its quarantine of freed
        # memory is held to a size that does not hide the service's own.
        env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':quarantine_size_mb=16'
        subprocess.run([start_script, folder], check=True, capture_output=True, env=env)
        port = int(open(os.path.join(folder, 'PORT')).read())
        pid = open(os.path.join(folder, 'PID')).read().strip()
        ca = os.path.join(folder, 'cert', 'cert.pem')
        log_path = os.path.join(folder, 'requests.log')
        log_before = os.path.getsize(log_path) if os.path.exists(log_path) else 0

        # The workstation at work when the crowd comes: its login is proved.
        office = Office(port, ca)
        first = time.monotonic()
        status, text = office.request(USER, PASSWORD)
        print('reparto: the workstation logged in in %.3f s' % (time.monotonic() - first))
        if '<Error>0</Error>' not in text:
            raise SystemExit('reparto: the workstation could not log in: ' + text[:200])
        stop_watch, peak = threading.Event(), [0]
        watcher = threading.Thread(target=rss_watch, args=(pid, stop_watch, peak), daemon=True)
        watcher.start()
        stop_file = os.path.join(folder, 'alto')
        ready_file = os.path.join(folder, 'multitud')
        hostile = subprocess.Popen([sys.executable, os.path.abspath(__file__), '--atacantes',
                                    str(port), ca, stop_file, ready_file],
                                   stdout=subprocess.PIPE, text=True)

        # Right after the start: the wrong passwords for the office's user.
        wrong = {'refused': 0, 'wait': 0, 'other': 0}

        def guess():
            for _ in range(WRONG_TRIES):
                try:
                    _, text = office.request(USER, WRONG, address=GUESS_ADDRESS)
                except (OSError, ssl.SSLError, http.client.HTTPException):
                    text = ''
                key = 'wait' if '<Espera>' in text else 'refused' if 'incorrectos' in text else 'other'
                wrong[key] += 1

        guesser = threading.Thread(target=guess, daemon=True)
        guesser.start()
        # The crowd in: every bare connection placed, every upload under way,
        # the guesser told to wait.
        deadline = time.monotonic() + 90
        while not (os.path.exists(ready_file) and wrong['wait'] > 0) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(ready_file) or wrong['wait'] == 0:
            failures.append('the crowd did not come in within 90 s')
        began = time.monotonic()
        office.work()
        elapsed = time.monotonic() - began
        guesser.join(timeout=60)

        # Another workstation of the office logs in for the first time, from an
        # address that has not failed, after the wrong passwords for its user
        # and with the crowd still there: it is let in.
        first = time.monotonic()
        try:
            status, text = office.request(USER, PASSWORD, address='127.0.4.2')
        except (OSError, ssl.SSLError, http.client.HTTPException) as e:
            text = repr(e)
        print('reparto: a new workstation after the wrong passwords: %s in %.3f s'
              % ('let in' if '<Error>0</Error>' in text else text[:160], time.monotonic() - first))
        if '<Error>0</Error>' not in text:
            failures.append('the office was locked out by the wrong passwords')

        # A client that comes from an address at its cap hears why, in words.
        held = []
        for _ in range(16):
            s = socket.create_connection(('127.0.0.1', port), timeout=10,
                                         source_address=(PROBE_ADDRESS, 0))
            held.append(s)
        time.sleep(0.3)
        try:
            status, text = office.request(USER, PASSWORD, address=PROBE_ADDRESS)
        except (OSError, ssl.SSLError, http.client.HTTPException) as e:
            status, text = 0, repr(e)
        for s in held:
            s.close()
        print('reparto: a client from an address at its cap: %d %r' % (status, text[:160]))
        if BUSY not in text:
            failures.append('a client refused for load was not told so in words')

        open(stop_file, 'w').close()
        seen = json.loads(hostile.communicate(timeout=120)[0])
        hostile = None
        stop_watch.set()
        watcher.join()
        log_growth = os.path.getsize(log_path) - log_before

        lat = sorted(office.latencies)
        print('reparto: %d requests of the workstation in %.1f s, slowest %.3f s, median %.3f s'
              % (len(lat), elapsed, lat[-1], lat[len(lat) // 2]))
        worst = sorted(range(len(office.latencies)), key=lambda i: -office.latencies[i])[:5]
        print('reparto: slowest requests (number: seconds): %s' %
              ', '.join('%d: %.3f' % (i, office.latencies[i]) for i in worst))
        print('reparto: bare connections opened %d; uploads %d, %d of them told the service was busy'
              % (seen['bare_opened'], seen['uploads'], seen['uploads_busy']))
        print('reparto: wrong passwords: %d refused, %d told to wait, %d other'
              % (wrong['refused'], wrong['wait'], wrong['other']))
        print('reparto: peak memory of the service %d MB; log grew %d bytes' % (peak[0], log_growth))
        for f in office.failures[:5]:
            failures.append('the workstation was not served: ' + f)
        if lat[-1] >= 1.0:
            failures.append('the slowest request of the workstation took %.3f s' % lat[-1])
        if peak[0] >= 300:
            failures.append('the service took %d MB' % peak[0])
        if log_growth >= 1024 * 1024:
            failures.append('the log grew by %d bytes' % log_growth)
        if wrong['wait'] == 0 or wrong['refused'] > 10:
            failures.append('the wrong passwords were not locked out')
        if seen['bare_opened'] < len(BARE_ADDRESSES) * BARE_EACH or seen['uploads'] < len(UPLOAD_ADDRESSES):
            failures.append('the crowd did not come in full')
        log = open(log_path).read()
        if failures:
            print('reparto: the workstation in the log:\n' + '\n'.join(
                l for l in log.splitlines() if OFFICE_ADDRESS in l and 'result=ok' not in l))
        if WRONG in log or PASSWORD in log:
            failures.append('a password reached the log')
        if subprocess.run(['kill', '-0', pid]).returncode:
            failures.append('the service died')
    finally:
        if hostile is not None:
            hostile.kill()
            hostile.wait()
        subprocess.run([stop_script, folder], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print('reparto: FALLO: ' + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
