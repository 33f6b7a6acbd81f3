// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The parts of a workbook, unpacked: the tool deflates them and the page
// stores them as they are, so their workbooks are compared part by part, not
// byte for byte.

import assert from 'node:assert/strict';
import zlib from 'node:zlib';

// zip's CRC-32 (Node's own zlib.crc32 is newer than Debian's Node).
const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const b of bytes) crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// Every part of the zip archive `bytes`, in the directory's order, as a Map
// from its name to its unpacked bytes; each part's size and CRC checked.
export function zipParts(bytes) {
  const zip = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4B, 0x05, 0x06]));
  assert.ok(end >= 0, 'not a zip archive: no end record');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const parts = new Map();
  for (let i = 0; i < count; ++i) {
    assert.equal(zip.readUInt32LE(at), 0x02014B50, 'a directory entry');
    const method = zip.readUInt16LE(at + 10);
    const crc = zip.readUInt32LE(at + 16);
    const packedSize = zip.readUInt32LE(at + 20);
    const size = zip.readUInt32LE(at + 24);
    const nameSize = zip.readUInt16LE(at + 28);
    const extraSize = zip.readUInt16LE(at + 30);
    const commentSize = zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.toString('utf8', at + 46, at + 46 + nameSize);
    at += 46 + nameSize + extraSize + commentSize;

    assert.equal(zip.readUInt32LE(local), 0x04034B50, `${name}: local header`);
    const data = local + 30 + zip.readUInt16LE(local + 26) +
        zip.readUInt16LE(local + 28);
    const packed = zip.subarray(data, data + packedSize);
    let part;
    if (method === 0) part = Buffer.from(packed);
    else if (method === 8) part = zlib.inflateRawSync(packed);
    else assert.fail(`${name}: method ${method}`);
    assert.equal(part.length, size, `${name}: size`);
    assert.equal(crc32(part), crc, `${name}: CRC`);
    assert.ok(!parts.has(name), `${name} twice`);
    parts.set(name, part);
  }
  return parts;
}

// Asserts that workbooks `actual` and `expected` hold the same parts, in the
// same order, each with the same bytes.
export function assertSameParts(actual, expected, message = 'workbooks') {
  const got = zipParts(actual);
  const want = zipParts(expected);
  assert.deepEqual([...got.keys()], [...want.keys()], `${message}: parts`);
  for (const [name, bytes] of want) {
    assert.ok(got.get(name).equals(bytes), `${message}: ${name} differs`);
  }
}
