// The local Bluesky network of the tests: @atproto/dev-env's PLC, PDS and
// AppView, and a small chat service (chat.bsky.convo.listConvos,
// getConvoForMembers, sendMessage) whose DID is registered in the PLC with a
// bsky_chat service, so chat calls pass through the PDS's own proxy. Writes the
// addresses to the file named by its first argument and, once each service has
// answered a request, its own process id to the file named by the second.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const require = createRequire(path.join(process.env.NODE_PATH, 'package.json'));
const { TestNetwork } = require('@atproto/dev-env');
const { Client: PlcClient } = require('@did-plc/lib');
const { Secp256k1Keypair } = require('@atproto/crypto');

const portsFile = process.argv[2];
const readyFile = process.argv[3];
const runFolder = path.dirname(portsFile);
const chatLog = path.join(runFolder, 'chat.log');
const CHAT_PORT = 2590;

function log(line) {
  fs.appendFileSync(chatLog, line + '\n');
}

function claims(token) {
  try {
    return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
  } catch {
    return null;
  }
}

async function profileOf(appview, did) {
  try {
    const res = await fetch(`${appview}/xrpc/app.bsky.actor.getProfile?actor=${encodeURIComponent(did)}`);
    if (res.ok) {
      const p = await res.json();
      return { did, handle: p.handle, displayName: p.displayName ?? '' };
    }
  } catch {}
  return { did, handle: '' };
}

function startChat(chatDid, appview) {
  const convos = new Map(); // id -> { id, members: [did], messages: [] }
  let next = 1;
  const send = (res, status, body) => {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, `http://127.0.0.1:${CHAT_PORT}`);
    const method = url.pathname.replace('/xrpc/', '');
    const token = (req.headers.authorization || '').replace(/^Bearer /, '');
    const c = claims(token);
    // A test takes the service down for the callers this file names, one DID a
    // line: their connections are dropped, and tests running beside it go on.
    let down = [];
    try {
      down = fs.readFileSync(path.join(runFolder, 'chat.down'), 'utf8').split('\n');
    } catch {}
    if (c?.iss && down.includes(c.iss)) return req.socket.destroy();
    log(`${req.method} ${method} iss=${c?.iss ?? ''} aud=${c?.aud ?? ''} lxm=${c?.lxm ?? ''}`);
    if (!c || c.aud !== chatDid || c.lxm !== method || !c.iss) {
      return send(res, 401, { error: 'AuthRequired', message: 'service token not meant for this service' });
    }
    let body = '';
    for await (const chunk of req) body += chunk;
    const me = c.iss;
    const view = async (convo) => {
      const last = convo.messages[convo.messages.length - 1];
      const members = [];
      for (const did of convo.members) members.push(await profileOf(appview, did));
      return {
        id: convo.id, rev: String(convo.messages.length), members, muted: false,
        unreadCount: convo.messages.filter((m) => m.sender.did !== me).length,
        ...(last ? { lastMessage: { $type: 'chat.bsky.convo.defs#messageView', ...last } } : {}),
      };
    };
    if (method === 'chat.bsky.convo.listConvos') {
      const mine = [...convos.values()].filter((cv) => cv.members.includes(me));
      return send(res, 200, { convos: await Promise.all(mine.map(view)) });
    }
    if (method === 'chat.bsky.convo.getConvoForMembers') {
      const members = [...new Set([me, ...url.searchParams.getAll('members')])].sort();
      let convo = [...convos.values()].find((cv) => cv.members.join() === members.join());
      if (!convo) {
        convo = { id: `convo${next++}`, members, messages: [] };
        convos.set(convo.id, convo);
      }
      return send(res, 200, { convo: await view(convo) });
    }
    if (method === 'chat.bsky.convo.sendMessage') {
      const input = JSON.parse(body || '{}');
      const convo = convos.get(input.convoId);
      if (!convo || !convo.members.includes(me)) return send(res, 400, { error: 'InvalidConvo' });
      const message = {
        id: `msg${next++}`, rev: String(next), text: input.message?.text ?? '',
        sender: { did: me }, sentAt: new Date().toISOString(),
      };
      convo.messages.push(message);
      return send(res, 200, message);
    }
    send(res, 501, { error: 'MethodNotImplemented' });
  });
  return new Promise((resolve) => server.listen(CHAT_PORT, () => resolve(server)));
}

const network = await TestNetwork.create({
  dbPostgresSchema: process.env.DB_POSTGRES_SCHEMA,
  pds: { port: 2583, hostname: 'localhost', enableDidDocWithSession: true },
  bsky: { port: 2584, publicUrl: 'http://localhost:2584' },
  plc: { port: 2582 },
  ozone: {
    port: 2587, chatUrl: `http://localhost:${CHAT_PORT}`, chatDid: 'did:example:chat',
    dbMaterializedViewRefreshIntervalMs: 30000,
  },
});

// The chat service's identity, so the PDS can find where to proxy chat calls.
const plc = new PlcClient(network.plc.url);
const key = await Secp256k1Keypair.create();
const chatDid = await plc.createDid({
  signingKey: key.did(), handle: 'chat.test', pds: `http://localhost:${CHAT_PORT}`,
  rotationKeys: [key.did()], signer: key,
});
await plc.updateData(chatDid, key, (op) => ({
  ...op,
  services: { ...op.services, bsky_chat: { type: 'BskyChatService', endpoint: `http://localhost:${CHAT_PORT}` } },
}));
const chat = await startChat(chatDid, network.bsky.url);

// Written whole or not at all: a reader never meets half a file.
function writeWhole(file, text) {
  fs.writeFileSync(`${file}.part`, text);
  fs.renameSync(`${file}.part`, file);
}

// Up when each one answers, not when it says it listens (the chat service is
// listening by now, and a request would stand in the log its tests read).
async function answers(url) {
  for (const deadline = Date.now() + 60000; ; ) {
    try {
      const res = await fetch(url, { signal: AbortSignal.timeout(10000) });
      await res.arrayBuffer();
      if (res.status < 500) return;
    } catch {}
    if (Date.now() > deadline) throw new Error(`no answer from ${url}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
await answers('http://127.0.0.1:2583/xrpc/_health');
await answers(`${network.bsky.url}/xrpc/_health`);
await answers(`${network.plc.url}/_health`);

writeWhole(portsFile, JSON.stringify({
  pds: 'http://127.0.0.1:2583',
  appview: network.bsky.url,
  plc: network.plc.url,
  chat: `http://127.0.0.1:${CHAT_PORT}`,
  chat_did: chatDid,
  chat_log: chatLog,
}, null, 2));
writeWhole(readyFile, String(process.pid));
console.log('READY');

const end = async () => {
  chat.close();
  await network.close();
  process.exit(0);
};
process.on('SIGTERM', end);
process.on('SIGINT', end);
