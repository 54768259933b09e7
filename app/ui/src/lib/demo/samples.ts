// The demo's sample items, as data: one row per item, in scan order. Sizes
// are in units of 10⁹ bytes, ages in days since last use; a leading "~"
// stands for the demo's home folder.

import type { Action, Group, Safety } from '../types';

export interface SampleRow {
  group: Group;
  kind: string;
  title: string;
  subtitle: string;
  path: string;
  size: number;
  age: number;
  safety: Safety;
  note?: string;
  orphaned?: boolean;
  inUse?: boolean;
  action?: Action;
}

const unusableSimulator = 'Unusable: the runtime it needs is no longer installed.';

export const sampleRows: readonly SampleRow[] = [
  { group: 'projects', kind: 'cargo-target', title: 'payments-service', subtitle: 'Rust build output', path: '~/code/payments-service/target', size: 7.9, age: 96, safety: 'rebuild' },
  { group: 'projects', kind: 'python-venv', title: 'ml-experiments', subtitle: 'Python virtual environment', path: '~/code/ml-experiments/.venv', size: 2.31, age: 241, safety: 'rebuild' },
  { group: 'projects', kind: 'node_modules', title: 'checkout-web', subtitle: 'Node.js dependencies', path: '~/code/checkout-web/node_modules', size: 1.84, age: 152, safety: 'rebuild' },
  { group: 'projects', kind: 'cargo-target', title: 'dotfiles-tool', subtitle: 'Rust build output', path: '~/code/dotfiles-tool/target', size: 1.3, age: 2, safety: 'rebuild' },
  { group: 'projects', kind: 'node_modules', title: 'mobile-app', subtitle: 'Node.js dependencies', path: '~/code/mobile-app/node_modules', size: 1.2, age: 12, safety: 'rebuild' },
  { group: 'projects', kind: 'gradle-build', title: 'android', subtitle: 'Gradle build output', path: '~/code/mobile-app/android/build', size: 1.1, age: 12, safety: 'review', note: "This build folder isn't in .gitignore, so it may contain files you wrote. Check before removing." },
  { group: 'projects', kind: 'node_modules', title: 'old-hackathon', subtitle: 'Node.js dependencies', path: '~/Documents/old-hackathon/node_modules', size: 0.72, age: 731, safety: 'rebuild' },
  { group: 'projects', kind: 'next', title: 'checkout-web', subtitle: 'Next.js build cache', path: '~/code/checkout-web/.next', size: 0.612, age: 152, safety: 'rebuild' },
  { group: 'projects', kind: 'pods', title: 'ios', subtitle: 'CocoaPods dependencies', path: '~/code/mobile-app/ios/Pods', size: 0.48, age: 12, safety: 'rebuild' },
  { group: 'projects', kind: 'node_modules', title: 'blog', subtitle: 'Node.js dependencies', path: '~/code/blog/node_modules', size: 0.356, age: 512, safety: 'rebuild' },
  { group: 'projects', kind: 'maven-target', title: 'api-gateway', subtitle: 'Maven build output', path: '~/work/api-gateway/target', size: 0.21, age: 183, safety: 'rebuild' },
  { group: 'caches', kind: 'xcode-derived-data', title: 'CheckoutApp', subtitle: 'Xcode DerivedData', path: '~/Library/Developer/Xcode/DerivedData/CheckoutApp-bxqzjfhdkeuwzmdkjdiywmzcnxwe', size: 6.2, age: 41, safety: 'safe', note: 'Build data for ~/code/mobile-app/ios/CheckoutApp.xcworkspace' },
  { group: 'caches', kind: 'gradle-caches', title: 'Gradle caches', subtitle: 'Gradle caches', path: '~/.gradle/caches', size: 5.4, age: 12, safety: 'safe' },
  { group: 'caches', kind: 'pnpm', title: 'pnpm store', subtitle: 'pnpm store', path: '~/Library/pnpm/store', size: 4.1, age: 3, safety: 'safe' },
  { group: 'caches', kind: 'xcode-device-support', title: 'iPhone15,2 17.4 (21E219)', subtitle: 'Xcode device support files', path: '~/Library/Developer/Xcode/iOS DeviceSupport/iPhone15,2 17.4 (21E219)', size: 3.4, age: 214, safety: 'safe' },
  { group: 'caches', kind: 'npm', title: 'npm cache', subtitle: 'npm cache', path: '~/.npm/_cacache', size: 2.8, age: 0, safety: 'safe' },
  { group: 'caches', kind: 'xcode-derived-data', title: 'Playground', subtitle: 'Xcode DerivedData', path: '~/Library/Developer/Xcode/DerivedData/Playground-aaqzjfhdkeuwzmdkjdiywmzcnxwe', size: 1.9, age: 270, safety: 'safe', orphaned: true, note: 'Its project no longer exists: ~/Desktop/Playground.xcodeproj' },
  { group: 'caches', kind: 'cargo-registry', title: 'Cargo registry cache', subtitle: 'Cargo registry cache', path: '~/.cargo/registry/cache', size: 1.6, age: 2, safety: 'safe' },
  { group: 'caches', kind: 'homebrew', title: 'Homebrew download cache', subtitle: 'Homebrew download cache', path: '~/Library/Caches/Homebrew', size: 1.1, age: 64, safety: 'safe' },
  { group: 'caches', kind: 'xcode-archives', title: '2026-03-02', subtitle: 'Xcode archive', path: '~/Library/Developer/Xcode/Archives/2026-03-02', size: 0.89, age: 209, safety: 'review' },
  { group: 'caches', kind: 'pip', title: 'pip cache', subtitle: 'pip cache', path: '~/Library/Caches/pip', size: 0.64, age: 122, safety: 'safe' },
  { group: 'caches', kind: 'playwright', title: 'chromium-1105', subtitle: 'Playwright browser', path: '~/Library/Caches/ms-playwright/chromium-1105', size: 0.38, age: 240, safety: 'safe' },
  { group: 'caches', kind: 'gradle-wrapper', title: 'gradle-7.6-bin', subtitle: 'Gradle distribution', path: '~/.gradle/wrapper/dists/gradle-7.6-bin', size: 0.18, age: 388, safety: 'safe' },
  { group: 'devices', kind: 'android-avd', title: 'Pixel 7', subtitle: 'Android emulator API 34', path: '~/.android/avd/Pixel_7.avd', size: 9.8, age: 151, safety: 'review', note: 'Holds the apps and data installed on this emulator.' },
  { group: 'devices', kind: 'ios-runtime', title: 'iOS 17.5 runtime', subtitle: 'Simulator runtime', path: '/Library/Developer/CoreSimulator/Volumes/iOS_21F79', size: 7.3, age: 301, safety: 'review', note: '2 simulator(s) use this runtime and will stop working.', action: { type: 'runtime', id: '5D3515E4-480A-4711-A5CF-E4DA7F5797C7' } },
  { group: 'devices', kind: 'android-avd', title: 'Pixel 4', subtitle: 'Android emulator API 30', path: '~/.android/avd/Pixel_4.avd', size: 6.1, age: 0, safety: 'review', inUse: true, note: 'Running now. Close the emulator to remove it.' },
  { group: 'devices', kind: 'ios-simulator', title: 'iPhone 16', subtitle: 'iOS 18.2 simulator', path: '~/Library/Developer/CoreSimulator/Devices/1CAEF3F6-22D4-44C8-ADBF-CC67428D3BE7', size: 3.4, age: 22, safety: 'review', note: 'Holds the apps and data installed on this simulator.', action: { type: 'simulator', udid: '1CAEF3F6-22D4-44C8-ADBF-CC67428D3BE7' } },
  { group: 'devices', kind: 'ios-simulator', title: 'iPhone 15 Pro', subtitle: 'iOS 17.2 simulator', path: '~/Library/Developer/CoreSimulator/Devices/46922C07-182A-4A6A-9D6E-2FE47FE7A113', size: 2.1, age: 330, safety: 'safe', orphaned: true, note: unusableSimulator, action: { type: 'simulator', udid: '46922C07-182A-4A6A-9D6E-2FE47FE7A113' } },
  { group: 'devices', kind: 'ios-simulator', title: 'iPad Air (5th generation)', subtitle: 'iOS 17.2 simulator', path: '~/Library/Developer/CoreSimulator/Devices/284D7B30-3D2E-466A-8F4A-4BB5129998F1', size: 1.2, age: 330, safety: 'safe', orphaned: true, note: unusableSimulator, action: { type: 'simulator', udid: '284D7B30-3D2E-466A-8F4A-4BB5129998F1' } }
];

/** The switch "many": 2,000 generated project items after the samples. */
export function generatedRows(): SampleRow[] {
  return Array.from({ length: 2000 }, (_, i) => ({
    group: 'projects',
    kind: 'node_modules',
    title: `project-${i}`,
    subtitle: 'Node.js dependencies',
    path: `~/code/p${i}/node_modules`,
    size: 0.05 + (i % 50) / 100,
    age: i % 400,
    safety: 'rebuild'
  }));
}

const restoreHints: Readonly<Record<string, string>> = {
  node_modules: 'Run npm install (or yarn / pnpm install).',
  next: 'Run next build or next dev.',
  'python-venv': 'Recreate it (python -m venv .venv) and reinstall your requirements.',
  'cargo-target': 'Run cargo build.',
  'maven-target': 'Run mvn package.',
  pods: 'Run pod install.',
  'gradle-build': 'Run ./gradlew build.'
};

export function restoreHint(kind: string): string {
  return restoreHints[kind] ?? 'Your tools recreate it when needed.';
}
