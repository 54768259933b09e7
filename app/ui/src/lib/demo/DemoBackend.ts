// Sample data for running the page in an ordinary browser (filled in next).
export function install(): void {}
