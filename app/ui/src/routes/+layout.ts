// The whole page renders in the web view; nothing is rendered ahead of time
// and every path falls back to index.html.
export const ssr = false;
export const prerender = false;
