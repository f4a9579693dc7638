import '@testing-library/jest-dom/vitest';

// The first run follows the system's language; the component tests are written for a Russian system.
Object.defineProperty(window.navigator, 'languages', { value: ['ru-RU', 'en-US'], configurable: true });
