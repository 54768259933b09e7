// Whether the user is working with the keyboard: the page root carries
// `data-keyboard` from a key press until the next press of a pointer. The
// style sheet draws the focus ring of a radio button from it, because
// WebKit moves focus to the radio button an arrow key chose as a focus that
// `:focus-visible` does not match.

/** Follows the keyboard's use on `root` until the returned function is called. */
export function trackKeyboardUse(root: HTMLElement = document.documentElement): () => void {
  const onkey = () => {
    if (!root.hasAttribute('data-keyboard')) root.setAttribute('data-keyboard', '');
  };
  const onpointer = () => {
    if (root.hasAttribute('data-keyboard')) root.removeAttribute('data-keyboard');
  };
  window.addEventListener('keydown', onkey, true);
  window.addEventListener('pointerdown', onpointer, true);
  return () => {
    window.removeEventListener('keydown', onkey, true);
    window.removeEventListener('pointerdown', onpointer, true);
    root.removeAttribute('data-keyboard');
  };
}
