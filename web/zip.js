// A small writer of zip files that store their members uncompressed (method
// 0), enough to hand out a set of .92p files as one download. Classic script
// for the page (file:// pages cannot load modules) and a CommonJS module for
// the tests.
"use strict";

(function (exports) {
  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  // The CRC-32 of zip (and gzip, PNG): reflected polynomial EDB88320.
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // MS-DOS time and date of a local time; zip cannot say anything before 1980.
  function dosDateTime(date) {
    const year = Math.max(1980, Math.min(2107, date.getFullYear()));
    return {
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
  }

  function utf8(string) {
    return new TextEncoder().encode(string);
  }

  // entries: [{name: string, bytes: Uint8Array}]. Names are stored as UTF-8
  // (flag bit 11 set when a name is not plain ASCII). Returns a Uint8Array.
  function makeZip(entries, date = new Date()) {
    const stamp = dosDateTime(date);
    const parts = [];
    const central = [];
    let offset = 0;
    for (const entry of entries) {
      const name = utf8(entry.name);
      const flags = name.some((b) => b >= 0x80) ? 0x0800 : 0;
      const crc = crc32(entry.bytes);
      const size = entry.bytes.length;
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);  // local file header
      local.setUint16(4, 10, true);          // version needed: 1.0
      local.setUint16(6, flags, true);
      local.setUint16(8, 0, true);           // stored
      local.setUint16(10, stamp.time, true);
      local.setUint16(12, stamp.date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(new Uint8Array(local.buffer), name, entry.bytes);

      const record = new DataView(new ArrayBuffer(46));
      record.setUint32(0, 0x02014b50, true);  // central directory entry
      record.setUint16(4, 0x031e, true);      // made by: Unix, 3.0
      record.setUint16(6, 10, true);
      record.setUint16(8, flags, true);
      record.setUint16(10, 0, true);
      record.setUint16(12, stamp.time, true);
      record.setUint16(14, stamp.date, true);
      record.setUint32(16, crc, true);
      record.setUint32(20, size, true);
      record.setUint32(24, size, true);
      record.setUint16(28, name.length, true);
      record.setUint16(30, 0, true);  // extra field
      record.setUint16(32, 0, true);  // comment
      record.setUint16(34, 0, true);  // disk
      record.setUint16(36, 0, true);  // internal attributes
      record.setUint32(38, (0o100644 << 16) >>> 0, true);  // a regular file, rw-r--r--
      record.setUint32(42, offset, true);
      central.push(new Uint8Array(record.buffer), name);
      offset += 30 + name.length + size;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);  // end of central directory
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    const all = parts.concat(central, [new Uint8Array(end.buffer)]);
    const out = new Uint8Array(all.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of all) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  exports.crc32 = crc32;
  exports.makeZip = makeZip;
})(typeof module === "object" && module.exports ? module.exports : (self.PrgpackZip = {}));
