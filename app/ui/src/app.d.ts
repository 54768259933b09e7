// Global types for the page.
declare global {
  namespace App {}
}

export {};
