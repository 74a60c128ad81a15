#!/ usr / bin / python3
"""An SMTP server on loopback for the mail tests (aiosmtpd).

Usage: smtp_server.py OUTDIR [--port N] [--auth USER:PASSWORD] [--tls CERT KEY] [--implicit-tls]
                      [--require-starttls]

Prints the port it listens on as one line once it accepts connections, then serves until it is
terminated. Each received message N (from 1) is written as OUTDIR/N.eml (the raw bytes) and
OUTDIR/N.txt, a summary parsed with Python's email package: one "key hex(utf-8 value)" line per
value, written before the server answers the end of the data, so a client that got "250" finds it.
"""
import argparse
import asyncio
import email
import email.policy
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def summary_lines(server, envelope, session, raw):
    out = []

    def put(key, value):
        if isinstance(value, str):
            value = value.encode('utf-8', 'surrogateescape')
        out.append('%s %s' % (key, value.hex()))

    put('mail_from', envelope.mail_from or '')
    for r in envelope.rcpt_tos:
        put('rcpt', r)
    put('login', getattr(session, 'pgh_login', '') or '')
    put('mechanism', getattr(session, 'pgh_mechanism', '') or '')
    tls = session.ssl is not None or server.transport.get_extra_info('ssl_object') is not None
    put('tls', '1' if tls else '0')
    put('max_line', str(max((len(l) for l in raw.split(b'\r\n')), default=0)))
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = list(msg.defects)
    for name in msg.keys():
        put('header_name', name)
    for name in ('subject', 'from', 'to', 'cc', 'bcc'):
        if msg[name] is not None:
            put(name, str(msg[name]))
    put('content_type', msg.get_content_type())
    parts = list(msg.iter_parts()) if msg.is_multipart() else [msg]
    for p in parts:
        defects += list(p.defects)
        put('part_type', p.get_content_type())
        put('part_charset', p.get_content_charset() or '')
        put('part_filename', p.get_filename() or '')
        put('part_body', p.get_payload(decode=True) or b'')
    put('defects', str(len(defects)))
    return out


class Handler:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        raw = envelope.original_content
        with open(base + '.eml', 'wb') as f:
            f.write(raw)
        lines = summary_lines(server, envelope, session, raw)
        with open(base + '.tmp', 'w') as f:
            f.write('\n'.join(lines) + '\n')
        os.rename(base + '.tmp', base + '.txt')
        return '250 OK'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('outdir')
    ap.add_argument('--port', type=int, default=0)
    ap.add_argument('--auth')
    ap.add_argument('--tls', nargs=2)
    ap.add_argument('--implicit-tls', action='store_true')
    ap.add_argument('--require-starttls', action='store_true')
    args = ap.parse_args()

    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])

    authenticator = None
    if args.auth:
        user, password = args.auth.split(':', 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword) and
                  auth_data.login == user.encode() and auth_data.password == password.encode())
            if ok:
                session.pgh_login = user
                session.pgh_mechanism = mechanism
#Not handled : the server answers 235 or 535 itself.
            return AuthResult(success=ok, handled=False)

    handler = Handler(args.outdir)

    def factory():
        return SMTP(handler, hostname='localhost', decode_data=False,
                    tls_context=None if args.implicit_tls else context,
                    require_starttls=args.require_starttls,
                    authenticator=authenticator, auth_require_tls=False)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        factory, host='127.0.0.1', port=args.port, ssl=context if args.implicit_tls else None))
    print(server.sockets[0].getsockname()[1], flush=True)

#Ends with the test that started it.
    parent = os.getppid()

    def watch():
        if os.getppid() != parent:
            loop.stop()
        else:
            loop.call_later(1, watch)

    loop.call_later(1, watch)
    loop.run_forever()


if __name__ == '__main__':
    sys.exit(main())
