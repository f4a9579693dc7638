import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './design/app.css';
import { trimFontStack } from './design/fontStack';

// Before the first frame, so no text is laid out with the long stack.
trimFontStack();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
