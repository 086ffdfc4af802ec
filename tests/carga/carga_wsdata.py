#!/usr/bin/env python3
"""The data service under hostile load, on loopback, bounded in time.

    carga_wsdata.py WSDATA_SERVER START_WSDATA STOP_WSDATA [DSN]

DSN defaults to the SQLite source of the test services (BULTERA_TEST_DSNS).

While 8 connections trickle their headers a byte at a time, 10 kept-alive
connections sit idle and 16 threads guess passwords as fast as they are
answered, a real client makes 200 requests. It fails unless the client's
slowest request took under a second, each guessing address got under one
password check a second after its first few failures, the trickling and idle
connections were cut by the service, a chunked body over the cap was refused,
and no password reached the log. Every loop is bounded; the whole run stops
by itself within about a minute.
"""
import http.client
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

ALIAS, USER, PASSWORD = 'CARGA', 'oficina', 'clave-de-carga'
GUESS = 'adivina-no-es-la-clave'
CLIENT_REQUESTS = 200
CLIENT_SPACING = 0.08          # the client's run lasts about 16 s: past the header deadline
GUESS_ADDRESSES = ['127.0.0.%d' % n for n in (10, 11, 12, 13)]
FREE_TRIES = 6                 # per address: the service's free failures, with room for races


def body(alias, user, password, action, query=''):
    return ('<wsdata><Alias>%s</Alias><Username>%s</Username><Password>%s</Password>'
            '<Action>%s</Action><Query>%s</Query></wsdata>' % (alias, user, password, action, query))


class Run:
    def __init__(self, port, ca):
        self.port = port
        self.ctx = ssl.create_default_context(cafile=ca)
        self.ctx.check_hostname = False
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.tries = {a: [] for a in GUESS_ADDRESSES}   # times of real password checks
        self.waits = {a: 0 for a in GUESS_ADDRESSES}    # answers that said to wait
        self.trickle_cut = []                           # seconds until the service cut each
        self.idle_cut = []
        self.latencies = []

    def tls(self, source, timeout=30):
        raw = socket.create_connection(('127.0.0.1', self.port), timeout=timeout,
                                       source_address=(source, 0))
        return self.ctx.wrap_socket(raw)

    def connection(self, source):
        c = http.client.HTTPSConnection('127.0.0.1', self.port, context=self.ctx, timeout=30,
                                        source_address=(source, 0))
        return c

    def trickler(self, n):
        start = time.monotonic()
        try:
            s = self.tls('127.0.0.2')
            head = ('POST /ws/wsdata.exe HTTP/1.1\r\nHost: x\r\nX-Relleno-%d: ' % n).encode()
            for i in range(400):               # at most 400 bytes, 0.25 s apart
                if self.stop.is_set():
                    return
                s.send(head[i:i + 1] if i < len(head) else b'a')
                time.sleep(0.25)
        except (OSError, ssl.SSLError):
            with self.lock:
                self.trickle_cut.append(time.monotonic() - start)

    def idler(self):
        try:
            c = self.connection('127.0.0.3')
            c.request('POST', '/ws/wsdata.exe', body(ALIAS, USER, PASSWORD, 'CONNECT'))
            c.getresponse().read()
            start = time.monotonic()
            c.sock.settimeout(30)
            # Idle: the next read ends when the service closes the connection.
            if c.sock.recv(1) == b'':
                with self.lock:
                    self.idle_cut.append(time.monotonic() - start)
        except (OSError, ssl.SSLError):
            with self.lock:
                self.idle_cut.append(-1)

    def guesser(self, address, n):
        c = None
        for _ in range(5000):                  # bounded; in practice the stop flag ends it
            if self.stop.is_set():
                return
            try:
                if c is None:
                    c = self.connection(address)
                c.request('POST', '/ws/wsdata.exe',
                          body(ALIAS, 'intruso%d' % n, GUESS + str(n), 'CONNECT'))
                text = c.getresponse().read().decode('utf-8', 'replace')
            except (OSError, ssl.SSLError, http.client.HTTPException):
                c = None
                time.sleep(0.05)
                continue
            with self.lock:
                if '<Espera>' in text:
                    self.waits[address] += 1
                elif 'incorrectos' in text:
                    self.tries[address].append(time.monotonic())

    def client(self):
        c = getattr(self, 'kept', None)
        for i in range(CLIENT_REQUESTS):
            if c is None or (i % 20 == 0 and i > 0):  # a new connection now and then
                if c is not None:
                    c.close()
                c = self.connection('127.0.0.1')
            start = time.monotonic()
            c.request('POST', '/ws/wsdata.exe',
                      body(ALIAS, USER, PASSWORD, 'ACTIVE', 'select+1+as+uno'))
            text = c.getresponse().read().decode('utf-8', 'replace')
            self.latencies.append(time.monotonic() - start)
            if '<Error>0</Error>' not in text:
                raise SystemExit('carga: the client was refused: ' + text[:300])
            time.sleep(CLIENT_SPACING)
        c.close()

    def chunked_over_cap(self):
        """A chunked body past the 16 MB cap, without a login: refused before it is all read."""
        s = self.tls('127.0.0.4')
        s.sendall(b'POST /ws/wsdata.exe HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n')
        chunk = b'100000\r\n' + b'x' * 0x100000 + b'\r\n'
        sent = 0
        try:
            for _ in range(64):               # at most 64 MB
                s.sendall(chunk)
                sent += 1
        except (OSError, ssl.SSLError):
            pass
        try:
            s.settimeout(10)
            answer = s.recv(200).decode('latin-1')
        except (OSError, ssl.SSLError):
            answer = ''
        return sent, answer


def attackers(port, ca, stop_file):
    """The hostile clients, in a process of their own so that they do not take
    the real client's turns at the interpreter: runs until stop_file appears
    (at most two minutes) and prints what it saw as JSON."""
    run = Run(port, ca)
    threads = [threading.Thread(target=run.trickler, args=(n,)) for n in range(8)]
    threads += [threading.Thread(target=run.idler) for _ in range(10)]
    threads += [threading.Thread(target=run.guesser, args=(GUESS_ADDRESSES[n % 4], n))
                for n in range(16)]
    for t in threads:
        t.daemon = True
        t.start()
    limit = time.monotonic() + 120
    while not os.path.exists(stop_file) and time.monotonic() < limit:
        time.sleep(0.1)
    run.stop.set()
    for t in threads:
        t.join(timeout=15)
    print(json.dumps({'tries': run.tries, 'waits': run.waits, 'trickle_cut': run.trickle_cut,
                      'idle_cut': run.idle_cut}))
    return 0


def main():
    if sys.argv[1] == '--atacantes':
        return attackers(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    server, start_script, stop_script = sys.argv[1:4]
    dsn = sys.argv[4] if len(sys.argv) > 4 else dict(
        e.split('=', 1) for e in os.environ.get('BULTERA_TEST_DSNS', '').split(',') if '=' in e
    ).get('sqlite')
    if not dsn:
        print('carga: no SQLite data source (scripts/test-services)', file=sys.stderr)
        return 1 if os.environ.get('BULTERA_TEST_ALL_SERVICES') else 77
    folder = tempfile.mkdtemp(prefix='bultera-carga-')
    failures = []
    try:
        config = os.path.join(folder, 'wsdata.ini')
        subprocess.run([server, '--config', config, '--set-user', ALIAS, USER, '--conexion',
                        'DSN=%s;UID=sysdba' % dsn, '--clave-conexion'],
                       input=PASSWORD + '\nplumbvane\n', text=True, check=True,
                       capture_output=True)
        # One limit below its default, so that an answer over it is cheap to ask for.
        with open(config, 'a') as f:
            f.write('\n[Limites]\nMaxRespuestaMB=4\n')
        subprocess.run([start_script, folder], check=True, capture_output=True,
                       env=dict(os.environ, WSDATA_SERVER=server))
        port = int(open(os.path.join(folder, 'PORT')).read())
        run = Run(port, os.path.join(folder, 'cert', 'cert.pem'))

        # An office already at work when the flood starts: its login is proved.
        warm = run.connection('127.0.0.1')
        warm.request('POST', '/ws/wsdata.exe', body(ALIAS, USER, PASSWORD, 'CONNECT'))
        if '<Error>0</Error>' not in warm.getresponse().read().decode('utf-8', 'replace'):
            raise SystemExit('carga: the client could not log in')
        run.kept = warm
        stop_file = os.path.join(folder, 'alto')
        hostile = subprocess.Popen([sys.executable, os.path.abspath(__file__), '--atacantes',
                                    str(port), os.path.join(folder, 'cert', 'cert.pem'), stop_file],
                                   stdout=subprocess.PIPE, text=True)
        time.sleep(4)  # the flood under way: every guesser past its first failures
        began = time.monotonic()
        run.client()
        elapsed = time.monotonic() - began
        sent, answer = run.chunked_over_cap()
        big = run.connection('127.0.0.5')
        big.request('POST', '/ws/wsdata.exe', body(
            ALIAS, USER, PASSWORD, 'ACTIVE',
            'with+recursive+n(i)+as+(select+1+union+all+select+i%2B1+from+n+where+i%3C200000)'
            '+select+i,+printf(\'%2550s\',+i)+as+relleno+from+n'))
        big_text = big.getresponse().read().decode('utf-8', 'replace')
        print('carga: an answer over the cap: %r' % big_text[:160])
        if 'pasa del máximo de 4 MB del servicio de datos' not in big_text:
            failures.append('an answer over the cap was not refused with its message')
        open(stop_file, 'w').close()
        seen = json.loads(hostile.communicate(timeout=150)[0])
        run.tries, run.waits = seen['tries'], seen['waits']
        run.trickle_cut, run.idle_cut = seen['trickle_cut'], seen['idle_cut']

        slowest = max(run.latencies)
        worst = sorted(range(len(run.latencies)), key=lambda i: -run.latencies[i])[:5]
        print('carga: slowest requests (number: seconds): %s' %
              ', '.join('%d: %.3f' % (i, run.latencies[i]) for i in worst))
        print('carga: %d requests of the client in %.1f s, slowest %.3f s, median %.4f s' %
              (len(run.latencies), elapsed, slowest, sorted(run.latencies)[len(run.latencies) // 2]))
        if slowest >= 1.0:
            failures.append('the slowest request of the client took %.3f s' % slowest)
        for address in GUESS_ADDRESSES:
            tries = sorted(run.tries[address])
            later = tries[FREE_TRIES:]
            rate = (len(later) - 1) / (later[-1] - later[0]) if len(later) > 1 and later[-1] > later[0] else 0.0
            print('carga: guesser %s: %d password checks, %d told to wait, %.2f checks/s after '
                  'the first %d' % (address, len(tries), run.waits[address], rate, FREE_TRIES))
            if rate >= 1.0:
                failures.append('%s got %.2f password checks a second' % (address, rate))
            if run.waits[address] == 0:
                failures.append('%s was never told to wait' % address)
        print('carga: trickling connections cut after %s s' %
              ', '.join('%.1f' % t for t in sorted(run.trickle_cut)))
        print('carga: idle connections closed after %s s' %
              ', '.join('%.1f' % t for t in sorted(run.idle_cut)))
        if len(run.trickle_cut) != 8 or max(run.trickle_cut) > 13:
            failures.append('the trickling connections were not all cut at the header deadline')
        if len(run.idle_cut) != 10 or min(run.idle_cut) < 0:
            failures.append('the idle connections were not all closed by the service')
        print('carga: chunked body over the cap: %d MB sent, answer %r' % (sent, answer[:40]))
        if sent >= 64 or (answer and ' 413 ' not in answer):
            failures.append('a chunked body over the cap was not refused')

        log = open(os.path.join(folder, 'requests.log')).read()
        lockouts = re.findall(r'lockout from=(\S+)', log)
        print('carga: %d lockouts logged' % len(lockouts))
        if not set(GUESS_ADDRESSES) <= set(lockouts):
            failures.append('a guessing address has no lockout in the log')
        if GUESS in log or PASSWORD in log:
            failures.append('a password reached the log')
        if subprocess.run(['kill', '-0', open(os.path.join(folder, 'PID')).read().strip()]).returncode:
            failures.append('the service died')
    finally:
        subprocess.run([stop_script, folder], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print('carga: FALLO: ' + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
