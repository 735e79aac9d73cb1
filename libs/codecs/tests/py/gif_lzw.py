# The LZW coding of GIF image data, for the scripts that write GIF fixtures: codes widen one
# code after the table passes a power of two, as GIF readers expect; a full 4,096-code table
# is either kept as it stands (a "deferred clear") or cleared.
def lzw(indices, min_size=8, clear_when_full=False):
    clear = 1 << min_size
    eoi = clear + 1
    # Strings as tuples: the indices of minimum code sizes above 8 do not fit a byte.
    table = {(i,): i for i in range(clear)}
    nxt, width = eoi + 1, min_size + 1
    codes = [(clear, width)]
    w = (indices[0],)
    for k in indices[1:]:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        codes.append((table[w], width))
        if nxt < 4096:
            table[wk] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        elif clear_when_full:
            codes.append((clear, width))
            table = {(i,): i for i in range(clear)}
            nxt, width = eoi + 1, min_size + 1
        w = (k,)
    codes += [(table[w], width), (eoi, width)]
    acc = n = 0
    out = bytearray()
    for code, wd in codes:
        acc |= code << n
        n += wd
        while n >= 8:
            out.append(acc & 255)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 255)
    return bytes(out), nxt
