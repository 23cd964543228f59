// Shared set-up of the SDK tests: the server under test, run as a real MCP
// client runs it, with its per-user folders in a temporary directory.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const SKIP = 77;

export function check(condition, message) {
  if (!condition) {
    console.error(`FAIL: ${message}`);
    process.exit(1);
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function text(result) {
  return result.content.filter((b) => b.type === 'text').map((b) => b.text).join('\n');
}

// Starts `halvern-play mcp --port <free port>` and connects to it.
export async function connect(program) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hv-mcp-sdk-'));
  const port = await freePort();
  const transport = new StdioClientTransport({
    command: program,
    args: ['mcp', '--port', String(port)],
    env: { ...process.env, XDG_CONFIG_HOME: path.join(dir, 'config') },
    stderr: 'inherit',
  });
  let negotiated;
  transport.setProtocolVersion = (version) => { negotiated = version; };
  const client = new Client({ name: 'halvern-sdk-test', version: '1.0.0' });
  await client.connect(transport);
  return { client, dir, port, negotiated: () => negotiated };
}
