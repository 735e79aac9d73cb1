"""A tiny protocol-buffer wire writer and reader for hand-made model bytes.

Messages are built as bytes: field(n, payload) for length-delimited fields, varint_field,
fixed32_field, fixed64_field; packed() packs varints. read_fields() splits a message into
(number, wire, value) triples, for re-encoding what onnx.helper wrote."""

import struct


def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        b = value & 0x7F
        value >>= 7
        if value:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def key(number, wire):
    return varint((number << 3) | wire)


def field(number, payload):
    if isinstance(payload, str):
        payload = payload.encode()
    return key(number, 2) + varint(len(payload)) + payload


def varint_field(number, value):
    return key(number, 0) + varint(value)


def fixed32_field(number, bits):
    return key(number, 5) + struct.pack("<I", bits)


def float_field(number, value):
    return key(number, 5) + struct.pack("<f", value)


def fixed64_field(number, bits):
    return key(number, 1) + struct.pack("<Q", bits)


def packed(values):
    return b"".join(varint(v) for v in values)


def read_varint(data, at):
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def read_fields(data):
    """(number, wire, value) of each field: an int for varint and fixed forms, bytes for
    length-delimited ones."""
    at, out = 0, []
    while at < len(data):
        k, at = read_varint(data, at)
        number, wire = k >> 3, k & 7
        if wire == 0:
            value, at = read_varint(data, at)
        elif wire == 1:
            value = struct.unpack_from("<Q", data, at)[0]
            at += 8
        elif wire == 5:
            value = struct.unpack_from("<I", data, at)[0]
            at += 4
        elif wire == 2:
            length, at = read_varint(data, at)
            value = bytes(data[at:at + length])
            at += length
        else:
            raise ValueError("wire type %d" % wire)
        out.append((number, wire, value))
    return out


def write_fields(fields):
    out = bytearray()
    for number, wire, value in fields:
        if wire == 0:
            out += varint_field(number, value)
        elif wire == 1:
            out += fixed64_field(number, value)
        elif wire == 5:
            out += fixed32_field(number, value)
        else:
            out += field(number, value)
    return bytes(out)


# ONNX model skeletons (onnx.proto field numbers).
def dim_value(v):
    return field(1, varint_field(1, v))


def dim_param(name):
    return field(1, field(2, name))


def value_info(name, dims=(), elem_type=1):
    """dims: ints (fixed), strs (symbolic) or None (neither); dims None: no shape at all."""
    if dims is None:
        return field(1, name) + field(2, field(1, varint_field(1, elem_type)))
    shape = b""
    for d in dims:
        if d is None:
            shape += field(1, b"")
        elif isinstance(d, str):
            shape += dim_param(d)
        else:
            shape += dim_value(d)
    tensor_type = varint_field(1, elem_type) + field(2, shape)
    return field(1, name) + field(2, field(1, tensor_type))


def tensor(name, dims, floats=None, raw=None, ints=None, data_type=1):
    out = b"".join(varint_field(1, d) for d in dims) + varint_field(2, data_type)
    if floats is not None:
        out += field(4, struct.pack("<%df" % len(floats), *floats))
    if ints is not None:
        out += field(7, packed(ints))
    out += field(8, name)
    if raw is not None:
        out += field(9, raw)
    return out


def attribute(name, type_code, payload):
    return field(1, name) + payload + varint_field(20, type_code)


def attr_int(name, v):
    return attribute(name, 2, varint_field(3, v))


def attr_float(name, v):
    return attribute(name, 1, float_field(2, v))


def attr_string(name, s):
    return attribute(name, 3, field(4, s))


def attr_ints(name, values):
    return attribute(name, 7, field(8, packed(values)))


def attr_floats(name, values):
    return attribute(name, 6, field(7, struct.pack("<%df" % len(values), *values)))


def node(op, inputs, outputs, attrs=(), domain=None):
    out = b"".join(field(1, i) for i in inputs) + b"".join(field(2, o) for o in outputs) + field(4, op)
    out += b"".join(field(5, a) for a in attrs)
    if domain is not None:
        out += field(7, domain)
    return out


def graph(nodes=(), initializers=(), inputs=(), outputs=()):
    return (b"".join(field(1, n) for n in nodes) + b"".join(field(5, t) for t in initializers) +
            b"".join(field(11, i) for i in inputs) + b"".join(field(12, o) for o in outputs))


def opset(version, domain=None):
    out = b""
    if domain is not None:
        out += field(1, domain)
    if version is not None:
        out += varint_field(2, version)
    return field(8, out)


def model(graph_bytes, version=13, producer=None, extra=b""):
    out = varint_field(1, 8)
    if producer is not None:
        out += field(2, producer)
    out += field(7, graph_bytes) if graph_bytes is not None else b""
    if version is not None:
        out += opset(version)
    return out + extra
