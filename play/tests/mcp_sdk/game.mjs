// A game started through the server: game_start, a list that reaches it,
// and game_stop.
import fs from 'node:fs';
import path from 'node:path';
import { check, connect, text } from './common.mjs';

const program = process.argv[2];
const { client, dir, port } = await connect(program);
const folder = path.join(dir, 'orchard');
const made = await client.callTool({ name: 'game_new', arguments: { folder } });
check(!made.isError, `game_new: ${text(made)}`);

const started = await client.callTool({ name: 'game_start', arguments: { folder, timeout: 120 } });
check(!started.isError, `game_start: ${text(started)}`);
const record = JSON.parse(text(started));
check(record.port === port && record.started === folder, `game_start record ${text(started)}`);

const listed = await client.callTool({ name: 'list', arguments: { limit: 50 } });
check(!listed.isError, `list: ${text(listed)}`);
const entities = JSON.parse(text(listed));
const all = Array.isArray(entities) ? entities : entities.entities;
check(Array.isArray(all) && all.some((e) => e.name === 'ground'), `list answer ${text(listed).slice(0, 400)}`);

const stopped = await client.callTool({ name: 'game_stop', arguments: {} });
check(!stopped.isError && text(stopped).startsWith(`Asked the game on port ${port} to quit.`), `game_stop: ${text(stopped)}`);

await client.close();
fs.rmSync(dir, { recursive: true, force: true });
console.log('ok: game_start, list and game_stop through the MCP SDK');
