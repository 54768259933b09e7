import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { readFileSync } from 'node:fs';

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    // A single page app: every path falls back to index.html.
    adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html' }),
    // Absolute asset paths and an empty base: the shell serves the page at
    // the root of its own scheme.
    paths: { relative: false },
    // A fixed build name keeps the start-up script, and so its policy
    // digest, the same from one build to the next; nothing polls for it.
    version: { name: pkg.version, pollInterval: 0 }
  }
};

export default config;
