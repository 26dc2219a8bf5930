'use strict';
// Minimal reader for 64-bit PE images: sections, exported names and the
// resource tree. Enough to look inside a built module without loading it.

const fs = require('node:fs');

const RT_CURSOR = 1;
const RT_GROUP_CURSOR = 12;

class PeFile {
  constructor(buffer) {
    this.buf = buffer;
    if (buffer.readUInt16LE(0) !== 0x5a4d) throw new Error('not an MZ image');
    const pe = buffer.readUInt32LE(0x3c);
    if (buffer.readUInt32LE(pe) !== 0x00004550) throw new Error('no PE signature');
    const coff = pe + 4;
    this.machine = buffer.readUInt16LE(coff);
    const sectionCount = buffer.readUInt16LE(coff + 2);
    const optionalSize = buffer.readUInt16LE(coff + 16);
    const optional = coff + 20;
    if (buffer.readUInt16LE(optional) !== 0x20b) throw new Error('not a PE32+ image');
    const dirCount = buffer.readUInt32LE(optional + 108);
    this.directories = [];
    for (let i = 0; i < dirCount; i++) {
      this.directories.push({
        rva: buffer.readUInt32LE(optional + 112 + i * 8),
        size: buffer.readUInt32LE(optional + 116 + i * 8),
      });
    }
    this.sections = [];
    const table = optional + optionalSize;
    for (let i = 0; i < sectionCount; i++) {
      const at = table + i * 40;
      this.sections.push({
        name: buffer.toString('latin1', at, at + 8).replace(/\0+$/, ''),
        virtualSize: buffer.readUInt32LE(at + 8),
        rva: buffer.readUInt32LE(at + 12),
        rawSize: buffer.readUInt32LE(at + 16),
        rawOffset: buffer.readUInt32LE(at + 20),
      });
    }
  }

  static load(file) {
    return new PeFile(fs.readFileSync(file));
  }

  offsetOf(rva) {
    for (const s of this.sections) {
      const span = Math.max(s.virtualSize, s.rawSize);
      if (rva >= s.rva && rva < s.rva + span) return s.rawOffset + (rva - s.rva);
    }
    throw new Error(`RVA 0x${rva.toString(16)} lies in no section`);
  }

  cString(rva) {
    const at = this.offsetOf(rva);
    return this.buf.toString('latin1', at, this.buf.indexOf(0, at));
  }

  // Names in the export directory, in table order.
  exportNames() {
    const dir = this.directories[0];
    if (!dir || !dir.rva) return [];
    const at = this.offsetOf(dir.rva);
    const count = this.buf.readUInt32LE(at + 24);
    const namesAt = this.offsetOf(this.buf.readUInt32LE(at + 32));
    const names = [];
    for (let i = 0; i < count; i++) names.push(this.cString(this.buf.readUInt32LE(namesAt + i * 4)));
    return names;
  }

  // Every leaf of the resource tree: { type, name, lang, codePage, data }.
  // type and name are numbers for integer ids, strings for named entries.
  resources() {
    const dir = this.directories[2];
    if (!dir || !dir.rva) return [];
    const base = this.offsetOf(dir.rva);
    const buf = this.buf;
    const entriesOf = (offset) => {
      const at = base + offset;
      const count = buf.readUInt16LE(at + 12) + buf.readUInt16LE(at + 14);
      const list = [];
      for (let i = 0; i < count; i++) {
        const e = at + 16 + i * 8;
        const nameField = buf.readUInt32LE(e);
        const target = buf.readUInt32LE(e + 4);
        let id = nameField & 0xffff;
        if (nameField & 0x80000000) {
          const s = base + (nameField & 0x7fffffff);
          id = buf.toString('utf16le', s + 2, s + 2 + buf.readUInt16LE(s) * 2);
        }
        list.push({ id, subdir: (target & 0x80000000) !== 0, offset: target & 0x7fffffff });
      }
      return list;
    };
    const out = [];
    for (const type of entriesOf(0)) {
      if (!type.subdir) continue;
      for (const name of entriesOf(type.offset)) {
        if (!name.subdir) continue;
        for (const lang of entriesOf(name.offset)) {
          if (lang.subdir) continue;
          const leaf = base + lang.offset;
          const at = this.offsetOf(buf.readUInt32LE(leaf));
          out.push({
            type: type.id,
            name: name.id,
            lang: lang.id,
            codePage: buf.readUInt32LE(leaf + 8),
            data: buf.subarray(at, at + buf.readUInt32LE(leaf + 4)),
          });
        }
      }
    }
    return out;
  }
}

// The cursor group directory: { type, entries: [{ width, height, planes,
// bitCount, bytes, id }] }.
function parseCursorGroup(data) {
  const count = data.readUInt16LE(4);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const at = 6 + i * 14;
    entries.push({
      width: data.readUInt16LE(at),
      height: data.readUInt16LE(at + 2),
      planes: data.readUInt16LE(at + 4),
      bitCount: data.readUInt16LE(at + 6),
      bytes: data.readUInt32LE(at + 8),
      id: data.readUInt16LE(at + 12),
    });
  }
  return { reserved: data.readUInt16LE(0), type: data.readUInt16LE(2), entries };
}

// One cursor image: hot spot, bitmap header and an alpha reader over the
// color pixels (x, y counted from the top-left corner).
function parseCursorImage(data) {
  const header = 4;
  const img = {
    hotspotX: data.readUInt16LE(0),
    hotspotY: data.readUInt16LE(2),
    headerSize: data.readUInt32LE(header),
    width: data.readInt32LE(header + 4),
    height: data.readInt32LE(header + 8),
    planes: data.readUInt16LE(header + 12),
    bitCount: data.readUInt16LE(header + 14),
    compression: data.readUInt32LE(header + 16),
  };
  const pixels = header + img.headerSize;
  const rows = img.height / 2;
  img.alphaAt = (x, y) => data[pixels + ((rows - 1 - y) * img.width + x) * 4 + 3];
  return img;
}

module.exports = { PeFile, parseCursorGroup, parseCursorImage, RT_CURSOR, RT_GROUP_CURSOR };
