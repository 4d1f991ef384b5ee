// What pst-extractor reads of a PST, as digest lines that libpff_digest.py
// prints the same way for libpff (pypff and pffexport):
//
//   folder PATH messages N
//   message PATH subject=S recipients=R1;R2 attachments=A1 A2 bodies=K rtf=H
//
// PATH: the folder names from the root's children down, joined by "/". An
// attachment is SIZE:SHA1 of its data (12 hex digits), or "message" for an
// attached message (whose content pst-extractor 1.12.0 never gives: its
// PSTAttachment.embeddedPSTMessage is null for Outlook's files too). K: the
// bodies present, of text, html and rtf. H: SHA1 of the decompressed RTF
// text, or "-". Characters beyond U+FFFF print as "?" (pypff misreads them).
// Every folder and message is walked, in table order.
//
//   node pst_extractor_digest.js FILE.pst
//   node pst_extractor_digest.js --check    (exit 0 when pst-extractor loads)
//
// pst-extractor comes from the cache folder that scripts/install-test-readers
// fills (QUORVANE_TEST_READERS, else ${XDG_CACHE_HOME:-$HOME/.cache}/
// quorvane-test-readers). Exit 0 with the digest; 3 when pst-extractor is not
// installed; 4, with the reason, for a file beyond pst-extractor 1.12.0's
// known limits; 1 on any other failure, with pst-extractor's message.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');

const ATTACH_EMBEDDED_MESSAGE = 5;
// [MS-PST] 2.2.2.6: wVer (14 or 15 ANSI, 23 Unicode) and bCryptMethod.
const VERSION_OFFSET = 10;
const ANSI_LAST_VERSION = 19;
const CRYPT_METHOD_OFFSET_ANSI = 461;
const CRYPT_METHOD_OFFSET_UNICODE = 513;
const CRYPT_CYCLIC = 2;

function readersFolder() {
  if (process.env.QUORVANE_TEST_READERS) return process.env.QUORVANE_TEST_READERS;
  const cache = process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache');
  return path.join(cache, 'quorvane-test-readers');
}

function loadPstExtractor() {
  const module = path.join(readersFolder(), 'node_modules', 'pst-extractor');
  if (!fs.existsSync(path.join(module, 'package.json'))) {
    process.stderr.write('pst-extractor is not installed in ' + module + ' (scripts/install-test-readers)\n');
    process.exit(3);
  }
  return require(module);
}

function bmpOnly(text) {
  return Array.from(text || '', (c) => (c.codePointAt(0) > 0xFFFF ? '?' : c)).join('');
}

function sha12(buffer) {
  return crypto.createHash('sha1').update(buffer).digest('hex').slice(0, 12);
}

function recipientsOf(message) {
  const names = [];
  for (let i = 0; i < message.numberOfRecipients; ++i) names.push(bmpOnly(message.getRecipient(i).displayName));
  return names.join(';');
}

function attachmentOf(attachment) {
  if (attachment.attachMethod === ATTACH_EMBEDDED_MESSAGE) return 'message';
  const stream = attachment.fileInputStream;
  const data = Buffer.alloc(stream ? stream.length.toNumber() : 0);
  if (stream && data.length > 0) stream.readCompletely(data);
  return data.length + ':' + sha12(data);
}

function messageLine(folderPath, message) {
  const attachments = [];
  for (let i = 0; i < message.numberOfAttachments; ++i) attachments.push(attachmentOf(message.getAttachment(i)));
  const rtf = message.bodyRTF;
  const bodies = [];
  if (message.body) bodies.push('text');
  if (message.bodyHTML) bodies.push('html');
  if (rtf) bodies.push('rtf');
  return 'message ' + folderPath + ' subject=' + bmpOnly(message.subject) + ' recipients=' + recipientsOf(message) +
         ' attachments=' + attachments.join(' ') + ' bodies=' + bodies.join(',') +
         ' rtf=' + (rtf ? sha12(Buffer.from(rtf, 'utf8')) : '-');
}

function walk(folder, folderPath, out) {
  const messages = [];
  if (folder.contentCount > 0) {
    for (let message = folder.getNextChild(); message; message = folder.getNextChild())
      messages.push(messageLine(folderPath, message));
  }
  out.push('folder ' + folderPath + ' messages ' + messages.length);
  out.push(...messages);
  if (!folder.hasSubfolders) return;
  for (const child of folder.getSubFolders())
    walk(child, (folderPath ? folderPath + '/' : '') + bmpOnly(child.displayName), out);
}

// Why pst-extractor 1.12.0 fails on a file, when that is one of its known
// limits: it compares the 32-bit B-tree keys of ANSI files as decimal
// strings (so it finds no node past a tree's first level), it does not
// decode the cyclic encoding, and a node database without the messaging
// layer (no name-to-id map, node 0x61 = 97) is no store to it: it says it
// cannot find node 97, or, when every node of a deeper tree sorts after 97,
// it reads the entry before a page's first one and seeks to a wild offset.
function knownLimit(file, error) {
  const header = Buffer.alloc(CRYPT_METHOD_OFFSET_UNICODE + 1);
  const fd = fs.openSync(file, 'r');
  fs.readSync(fd, header, 0, header.length, 0);
  fs.closeSync(fd);
  const ansi = header.readUInt16LE(VERSION_OFFSET) <= ANSI_LAST_VERSION;
  const crypt = header[ansi ? CRYPT_METHOD_OFFSET_ANSI : CRYPT_METHOD_OFFSET_UNICODE];
  const message = String(error);
  if (crypt === CRYPT_CYCLIC) return 'cyclic encoding';
  if (ansi && /findBtreeItem Unable to find/.test(message)) return 'ANSI file';
  if (/Unable to find (node: )?97 is desc/.test(message)) return 'no name-to-id map';
  if (/"position" is out of range/.test(message) && /processNameToIDMap/.test(String(error.stack)))
    return 'no name-to-id map';
  return null;
}

function main() {
  const file = process.argv[2];
  const { PSTFile } = loadPstExtractor();
  if (file === '--check') return;
  const out = [];
  try {
    const pst = new PSTFile(file);
    const root = pst.getRootFolder();
    for (const child of root.getSubFolders()) walk(child, bmpOnly(child.displayName), out);
  } catch (error) {
    const limit = knownLimit(file, error);
    process.stderr.write((limit ? limit + ': ' : '') + 'pst-extractor: ' + String(error) + '\n');
    process.exit(limit ? 4 : 1);
  }
  process.stdout.write(out.join('\n') + '\n');
}

main();
