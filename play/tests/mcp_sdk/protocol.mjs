// The handshake, the tool list and game_new through the official SDK.
import fs from 'node:fs';
import path from 'node:path';
import { check, connect, text } from './common.mjs';

const program = process.argv[2];
const { client, dir } = await connect(program).then((c) => {
  check(c.negotiated() === '2025-11-25', `negotiated protocol version ${c.negotiated()}`);
  return c;
});

const info = client.getServerVersion();
check(info.name === 'halvern-engine' && info.title === 'Halvern Engine' && info.version === '0.1.0',
  `serverInfo ${JSON.stringify(info)}`);
check(client.getInstructions().startsWith('These tools reach a running game on 127.0.0.1'), 'instructions');

// The SDK checks every tool against its own schemas while listing them.
const { tools } = await client.listTools();
const names = tools.map((t) => t.name);
check(!names.includes('help'), 'no help tool');
for (const fixed of ['game_start', 'game_stop', 'game_status', 'game_attach', 'game_check', 'game_test', 'game_new',
  'game_export', 'docs', 'skill', 'skill_save', 'command']) {
  check(names.includes(fixed), `fixed tool ${fixed}`);
}
const hasGameTable = names.includes('eval');
const expected = hasGameTable ? 117 : 62;
check(tools.length === expected, `${tools.length} tools, expected ${expected}`);
if (!hasGameTable) {
  console.log('note: the game command table is not in this build yet: 62 tools (50 engine commands and 12 fixed tools)');
}
for (const tool of tools) {
  check(tool.inputSchema.type === 'object', `${tool.name} input schema`);
  check(typeof tool.annotations.readOnlyHint === 'boolean', `${tool.name} annotations`);
}

const folder = path.join(dir, 'orchard');
const made = await client.callTool({ name: 'game_new', arguments: { folder } });
check(!made.isError, `game_new: ${text(made)}`);
check(text(made).startsWith(`Wrote a starter project to ${folder}:`), `game_new text: ${text(made)}`);
check(fs.existsSync(path.join(folder, 'game.json')), 'game.json written');

const status = await client.callTool({ name: 'game_status', arguments: {} });
check(!status.isError && JSON.parse(text(status)).answering === false, `game_status: ${text(status)}`);

await client.close();
fs.rmSync(dir, { recursive: true, force: true });
console.log(`ok: initialize, listTools (${tools.length} tools) and game_new through the MCP SDK`);
