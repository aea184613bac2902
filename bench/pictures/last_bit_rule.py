#!/usr/bin/python3
"""Weighs rules that would leave out the last refinement bit of a progressive
photo from the scan's own coded length and the quantizer steps of the
positions the scaled inverse DCT reads, against the PSNR that leaving every
last bit out gives (last_bit_calibration.sh writes the PSNR file).

    last_bit_rule.py PSNR_FILE...

For each candidate figure it finds the largest threshold below which every
photo keeps 43.5 dB (and 42 dB), and prints how many photos that admits, then
per source (encoder and quality) and scale: the PSNR range with every last
bit left out and what the best figure admits. Standard library only."""
import math
import re
import sys
from collections import defaultdict

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14,
          21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60,
          61, 54, 47, 55, 62, 63]
# Rows and columns libjpeg-turbo's scaled inverse DCT of each size reads.
LINES = {1: [0], 2: [0, 1, 3, 5, 7], 4: [0, 1, 2, 3, 5, 6, 7], 3: [0, 1, 2], 5: list(range(5)), 6: list(range(6)),
         7: list(range(7)), 8: list(range(8))}
# How much an error of Y, Cb, Cr weighs in R, G, B (mean squares of the conversion).
WEIGHTS = [1.0, 1.09, 0.83]


def basis(u, x):
    return (math.sqrt(0.5) if u == 0 else 1.0) / 2 * math.cos((2 * x + 1) * u * math.pi / 16)


def gain(size, u):
    """Squared gain of 8-point frequency u in a scaled output of `size` points,
    relative to the full output: the 2- and 4-point outputs average the 8-point
    basis over their spans, the others are DCTs of their own size."""
    if size not in (2, 4):
        return 1.0
    span = 8 // size
    means = [sum(basis(u, x) for x in range(j * span, (j + 1) * span)) / span for j in range(size)]
    return 8 * sum(v * v for v in means) / size


def parse(path):
    d = open(path, 'rb').read()
    i, tables, comps, scans, width, height, late = 2, {}, [], [], 0, 0, False
    while i + 4 <= len(d):
        if d[i] != 0xFF:
            i += 1
            continue
        m = d[i + 1]
        if m == 0xFF:
            i += 1
            continue
        if m == 0xD9:
            break
        if m in (0xD8, 0x01) or 0xD0 <= m <= 0xD7:
            i += 2
            continue
        length = d[i + 2] << 8 | d[i + 3]
        seg = d[i + 4:i + 2 + length]
        if m == 0xDB:
            late = late or bool(scans)
            j = 0
            while j < len(seg):
                wide, t = seg[j] >> 4, seg[j] & 15
                j += 1
                natural = [0] * 64
                for k in range(64):
                    natural[ZIGZAG[k]] = (seg[j] << 8 | seg[j + 1]) if wide else seg[j]
                    j += 2 if wide else 1
                tables[t] = natural
        elif m in (0xC0, 0xC1, 0xC2):
            height, width = seg[1] << 8 | seg[2], seg[3] << 8 | seg[4]
            comps = [dict(id=seg[6 + 3 * c], h=seg[7 + 3 * c] >> 4, v=seg[7 + 3 * c] & 15, t=seg[8 + 3 * c])
                     for c in range(seg[5])]
        elif m == 0xDA:
            n = seg[0]
            ss, se, a = seg[1 + 2 * n], seg[2 + 2 * n], seg[3 + 2 * n]
            j = i + 2 + length
            while j < len(d):
                if d[j] == 0xFF and j + 1 < len(d) and not (d[j + 1] in (0x00, 0xFF) or 0xD0 <= d[j + 1] <= 0xD7):
                    break
                j += 1
            scans.append(dict(ids=[seg[1 + 2 * k] for k in range(n)], ss=ss, se=se, ah=a >> 4, al=a & 15,
                              bytes=j - (i + 2 + length)))
            i = j
            continue
        i += 2 + length
    return width, height, comps, tables, scans, late


def last_bit_scans(path, eighths):
    """The last refinement scans of AC bands the decode at eighths/8 reads:
    component weight, bits per block, positions read and in the band, and per
    position read its squared step times its gain. None where a rule would
    not apply (not YCbCr or gray, tables redefined between scans)."""
    width, height, comps, tables, scans, late = parse(path)
    if late or len(comps) not in (1, 3):
        return None
    hmax, vmax = max(c['h'] for c in comps), max(c['v'] for c in comps)
    for c in comps:
        scale = 1
        while eighths * scale <= 8 and hmax % (c['h'] * scale * 2) == 0 and vmax % (c['v'] * scale * 2) == 0:
            scale *= 2
        c['size'] = min(eighths * scale, 8)
        c['blocks'] = math.ceil(math.ceil(width * c['h'] / hmax) / 8) * math.ceil(math.ceil(height * c['v'] / vmax) / 8)
    found = []
    for s in scans:
        if len(s['ids']) != 1 or s['ss'] == 0 or s['ah'] != 1 or s['al'] != 0:
            continue
        ci = [c['id'] for c in comps].index(s['ids'][0])
        c = comps[ci]
        lines = LINES[c['size']]
        band = [ZIGZAG[z] for z in range(s['ss'], s['se'] + 1)]
        read = [p for p in band if p and p // 8 in lines and p % 8 in lines]
        if read:
            q = tables[c['t']]
            found.append(dict(w=WEIGHTS[ci], b=8 * s['bytes'] / c['blocks'], nread=len(read), nband=len(band),
                              wq=[q[p] ** 2 * gain(c['size'], p // 8) * gain(c['size'], p % 8) for p in read],
                              q2=[q[p] ** 2 for p in read]))
    return found


def mean(x):
    return sum(x) / len(x)


FIGURES = {
    'bits x mean step^2 x gain': lambda s: s['b'] * mean(s['wq']),
    'bits x mean step^2 x gain, share of band read': lambda s: s['b'] * sum(s['wq']) / s['nband'],
    'min(bits, read) x mean step^2 x gain': lambda s: min(s['b'], s['nread']) * mean(s['wq']),
    'min(bits, read) x mean step^2': lambda s: min(s['b'], s['nread']) * mean(s['q2']),
    'bits x mean step x root gain': lambda s: s['b'] * mean([math.sqrt(x) for x in s['wq']]),
    'min(bits, read) x mean step x root gain': lambda s: min(s['b'], s['nread']) * mean([math.sqrt(x) for x in s['wq']]),
}


def source_of(path):
    name = path.rsplit('/', 1)[-1]
    parts = name.split('.')
    enc = parts[-2] if len(parts) >= 3 else '?'
    group = 'benchmark' if name.startswith('photo-') else 'photos'
    return group, enc


def admitted(cases, figure, bound):
    ranked = sorted(cases, key=lambda r: r[figure])
    k = 0
    while k < len(ranked) and ranked[k]['psnr'] >= bound:
        k += 1
    return ranked[:k], (ranked[k - 1][figure] if k else 0.0)


def main():
    cases = []
    for line in (l for name in sys.argv[1:] for l in open(name)):
        m = re.match(r'(\S+): (\d+)/(\d+) \S+ .*psnr (\S+)', line)
        if not m:
            continue
        path, num, den, psnr = m.groups()
        eighths = int(num) * 8 // int(den)
        if eighths not in (2, 3, 4):
            continue  # a turned photo placed for the other sides
        found = last_bit_scans(path, eighths)
        if not found:
            continue
        r = dict(path=path, eighths=eighths, psnr=float(psnr))
        r['group'], r['enc'] = source_of(path)
        for name, f in FIGURES.items():
            r[name] = sum(s['w'] * f(s) for s in found) / 64
        cases.append(r)
    print(f'{len(cases)} decodes (YCbCr or gray, a last bit that is read)\n')
    print('| figure | admitted at 43.5 dB | of them benchmark | admitted at 42 dB |')
    print('|---|---|---|---|')
    best, best_n = None, -1
    for name in FIGURES:
        a, _ = admitted(cases, name, 43.5)
        a42, _ = admitted(cases, name, 42.0)
        nb = sum(r['group'] == 'benchmark' for r in a)
        print(f'| {name} | {len(a)} ({100 * len(a) / len(cases):.1f} %) | {nb} | {len(a42)} |')
        if len(a) > best_n:
            best, best_n = name, len(a)
    chosen, threshold = admitted(cases, best, 43.5)
    keep = {id(r) for r in chosen}
    print(f'\nbest: {best}, threshold {threshold:.4g}\n')
    print('| source | scale | decodes | PSNR every last bit out: min / median | >= 42 dB | >= 43.5 dB | admitted | min PSNR admitted |')
    print('|---|---|---|---|---|---|---|---|')
    groups = defaultdict(list)
    for r in cases:
        groups[(r['group'], r['enc'], r['eighths'])].append(r)
    for key in sorted(groups):
        rs = groups[key]
        ps = sorted(r['psnr'] for r in rs)
        adm = [r['psnr'] for r in rs if id(r) in keep]
        scale = {2: '1/4', 3: '3/8', 4: '1/2'}.get(key[2], f'{key[2]}/8')
        print(f'| {key[0]} {key[1]} | {scale} | {len(rs)} | {ps[0]:.1f} / {ps[len(ps) // 2]:.1f} | '
              f'{sum(p >= 42 for p in ps)} | {sum(p >= 43.5 for p in ps)} | {len(adm)} | '
              f'{min(adm):.1f} |' if adm else
              f'| {key[0]} {key[1]} | {scale} | {len(rs)} | {ps[0]:.1f} / {ps[len(ps) // 2]:.1f} | '
              f'{sum(p >= 42 for p in ps)} | {sum(p >= 43.5 for p in ps)} | 0 | – |')


if __name__ == '__main__':
    main()
