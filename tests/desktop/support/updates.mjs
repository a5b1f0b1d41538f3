// What an end-to-end test of the self-update makes for itself: the updater's own test
// server (tests/testing/update/https_server.py) on 127.0.0.1 with a certificate made here by
// openssl, a minisign key and signed packages made by Debian's minisign, and an installation
// in the self-updating layout (docs/updates.md) around a copy of the built program.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';

import { endProcess, program, waitFor } from './desktop.mjs';

const SERVER_SCRIPT = new URL('../../testing/update/https_server.py', import.meta.url).pathname;

function run(tool, args) {
  const result = spawnSync(tool, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  if (result.status !== 0) throw new Error(`${tool} ${args.join(' ')} failed: ${result.stderr}`);
}

/**
 * Serves the files under `dir`/root over https. Resolves with { url(path), caFile, root,
 * stop() }; caFile is the certificate the program must trust.
 */
export async function startUpdateServer(dir) {
  const root = join(dir, 'root');
  mkdirSync(root, { recursive: true });
  const caFile = join(dir, 'cert.pem');
  const key = join(dir, 'key.pem');
  run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', caFile, '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1']);
  const child = spawn('python3', [SERVER_SCRIPT, root, caFile, key], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk.toString()));
  const port = await waitFor(() => out.match(/^port (\d+)$/m)?.[1] ?? (child.exitCode !== null && 'gone'), {
    what: 'the update server',
  });
  if (port === 'gone') throw new Error('the update server did not start');
  return {
    root,
    caFile,
    url: (path) => `https://127.0.0.1:${port}${path}`,
    stop: () => endProcess(child),
  };
}

/** A passwordless minisign key pair; `setting` is the public key as the program takes it. */
export function makeSigningKey(dir) {
  const publicKey = join(dir, 'update.pub');
  const secretKey = join(dir, 'update.key');
  run('minisign', ['-G', '-W', '-f', '-p', publicKey, '-s', secretKey]);
  return { secretKey, setting: readFileSync(publicKey).toString('base64') };
}

/**
 * Packs the program folder `stage` as a .tar.xz at `archive` and signs it with `key`;
 * returns the manifest's "signature" (Base64 of the signature file).
 */
export function signedPackage(stage, archive, key, comment) {
  run('tar', ['-C', stage, '-cJf', archive, '.']);
  run('minisign', ['-S', '-s', key.secretKey, '-m', archive, '-t', comment]);
  return readFileSync(`${archive}.minisig`).toString('base64');
}

/**
 * An installation under `root` whose current version `version` is a copy of the built
 * program: root/current -> versions/VERSION. Returns the program to start,
 * root/current/bin/framora.
 */
export function makeInstallation(root, version) {
  const bin = join(root, 'versions', version, 'bin');
  mkdirSync(bin, { recursive: true });
  copyFileSync(program, join(bin, 'framora'));
  chmodSync(join(bin, 'framora'), 0o755);
  symlinkSync(join('versions', version), join(root, 'current'));
  return join(root, 'current', 'bin', 'framora');
}
