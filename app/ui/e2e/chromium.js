// How the page's browser tests and its benchmark start Chromium: the
// system's own build, with nothing that reaches out to the network.

export const chromiumOptions = {
  executablePath: process.env['VANTREL_CHROMIUM'] ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run'
  ]
};
