// Small documents dressed only by the built style sheet, shaped like the
// views' markup, so the design can be checked without a signed-in session.

const icon = '<svg viewBox="0 0 24 24"><path d="M3.5 6.5h6l1.7 2H20.5v9H3.5z"/></svg>';

export function shellDocument(cssHref: string, view = 'projects', theme?: string): string {
  const themeAttr = theme === undefined ? '' : ` data-theme="${theme}"`;
  return `<!doctype html><html lang="en"${themeAttr}><head><meta charset="utf-8">
<link rel="stylesheet" href="${cssHref}"></head><body><div id="root">
<div class="app-shell">
  <aside class="sidebar">
    <div class="sidebar-logo"><div class="logo-wrap"><span class="logo-word">Quillary</span></div></div>
    <div class="nav-label nav-label-versioned"><span>QUILLARY</span><span class="quillary-version">v0.1.7</span></div>
    <nav>
      <button class="nav-item active"><span class="nav-icon">${icon}</span>Projects</button>
      <button class="nav-item"><span class="nav-icon"><span class="nav-symbol">$</span></span>Billing</button>
      <button class="nav-item admin-nav"><span class="nav-icon">${icon}</span>Admin</button>
    </nav>
    <div class="sidebar-footer">
      <button class="support-nav"><span class="nav-icon">${icon}</span><b>Support</b></button>
      <div class="account-row">
        <button class="account-profile-button"><span class="account-avatar">A</span>
          <span class="account-copy"><strong id="email">a-very-long-address-for-the-sidebar@an-example-production-house.example</strong><span>Profile &amp; plan</span></span></button>
        <button class="account-logout-icon" aria-label="Log out">${icon}</button>
        <button class="logout-button">Log out</button><span class="account-chevron">›</span>
      </div>
    </div>
  </aside>
  <main class="content content-${view}">
    <div class="window-toolbar"><span>Quillary Desktop</span><span class="connected connection-online"><i></i><span>Local server</span><span>·</span><span>connected</span></span></div>
    <header class="page-header"><div><p class="eyebrow" id="eyebrow">PROJECT LIBRARY</p><h1 id="title">Projects</h1><p id="header-copy">Hidden header paragraph.</p></div>
      <div class="billing-current"><p id="billing-caption">Current plan</p><strong>creator</strong></div></header>
    <div class="project-grid real-project-grid">
      <article class="project-card real-project-card" id="project-card"><div class="project-card-head"><p class="eyebrow">STARTED FROM IDEA</p><span class="project-status">draft</span></div>
        <h2>Night Shift</h2><p>A courier crosses the city.</p>
        <div class="project-card-actions"><button class="primary-button compact">Open project</button><button class="secondary-button">Rename</button><button class="danger-button">Delete</button></div></article>
      <article class="project-card real-project-card" id="project-card-ru"><div class="project-card-head"><p class="eyebrow">НАЧАТ С ИДЕИ</p><span class="project-status">draft</span></div>
        <h2>Ночная смена</h2><p>Курьер пересекает город.</p>
        <div class="project-card-actions"><button class="primary-button compact">Открыть проект</button><button class="secondary-button">Переименовать</button><button class="danger-button">Удалить</button></div></article>
      <button class="new-card"><b>＋</b><strong>New Project</strong><span>Start from idea or import screenplay</span></button>
    </div>
    <div class="plan-grid"><article class="plan-card recommended" id="plan-card"><span class="recommended-label">CREATOR PICK</span><p class="eyebrow">CREATOR</p><h3>$15 <small>/ month</small></h3>
      <p id="plan-description">Hidden plan description.</p><div class="plan-credit"><strong>300</strong> AI credits</div><ul><li id="feature">✓ Reference styles</li></ul><button class="plan-button primary-button">Upgrade to Creator</button></article></div>
    <section class="credit-cost-card"><p class="eyebrow">CREDIT COSTS</p><h3>What credits are spent on</h3><p id="cost-copy">Hidden.</p><p class="credit-note" id="credit-note">Hidden note.</p></section>
    <div class="settings-grid"><section class="settings-card settings-choice-card"><p class="eyebrow">THEME</p><h3>App theme</h3><p id="choice-copy">Hidden.</p>
      <div class="segmented-control"><button class="active">Dark</button><button>Light</button></div></section></div>
    <div class="choice-grid"><button class="choice-card active"><b>✦</b><strong>Start from idea</strong><span>AI writes the first version.</span><small>Uses AI credits</small></button></div>
    <section class="workspace-card script-panel"><div class="card-head"><div><strong>Version 3</strong></div>
      <div class="script-head-actions"><div class="script-badges"><span id="badge-language">RU</span><span id="badge-status">Draft</span></div></div></div></section>
    <div class="style-reference-controls"><button class="primary-button compact" id="detect" disabled>Определить стиль · 2 кредита</button>
      <input type="checkbox" class="style-version-check" id="version-check" checked></div>
    <section class="settings-card legal-settings-card"><p class="eyebrow">LEGAL</p><h3>Documents</h3><p id="legal-copy">Hidden.</p></section>
    <section class="credit-history-card"><div><p class="eyebrow">CREDIT HISTORY</p><h3>Expenses and refunds</h3><p id="history-copy">Hidden.</p><span class="history-count" id="history-count">Last 3 movements</span></div></section>
    <section class="credit-summary-card"><p class="eyebrow">CREDIT MOVEMENT</p><h3>Usage summary</h3><div class="credit-summary-numbers"><div><span>Spent</span><strong id="spent">−12</strong></div></div><p id="summary-copy">Hidden.</p></section>
    <div class="workspace-card style-action-card"><div><strong>Generate a style</strong><span id="action-note">Hidden.</span></div></div>
    <div class="combined-prompt-head"><span class="eyebrow">FULL GENERATION PROMPT</span><strong id="prompt-time">00:00–00:04</strong><small id="prompt-small">Hidden.</small></div>
    <div class="prompt-empty-state"><strong>No prompt yet</strong><span id="empty-copy">Hidden.</span></div>
    <div class="storyboard-scene-toggle"><div class="storyboard-toggle-copy"><span class="eyebrow">SCENE 01</span><strong id="scene-title">The Depot</strong></div></div>
    <button class="language-target-button" id="language-target">RU</button>
    <button class="project-edit-launcher" id="launcher">Edit</button>
    <div class="prompt-language-switch" id="prompt-switch">EN / RU</div>
  </main>
</div></div></body></html>`;
}

export function editorDocument(cssHref: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><link rel="stylesheet" href="${cssHref}"></head><body>
<div class="update-banner" id="banner"><span class="update-banner-kicker">UPDATE</span><strong>Quillary 0.1.8</strong></div>
<div class="project-edit-backdrop" id="editor-backdrop"><div class="project-edit-modal">
  <div class="project-edit-head"><div><p class="eyebrow">PROJECT EDITOR</p><h2>Night Shift</h2><p id="editor-head-copy">Hidden.</p></div><button class="project-edit-close">×</button></div>
  <div class="project-edit-body"><div class="project-edit-info-row"><strong>Version 3</strong><span id="info-copy">Hidden.</span><span class="project-edit-credit" id="credit">≈ 12 credits</span></div>
  <div class="project-edit-scene-list"><button class="active" id="scene-button"><strong>01 · The Depot</strong><span id="scene-line">INT. DEPOT - NIGHT</span></button></div>
  <div class="project-edit-foot"><p id="foot-copy">Hidden.</p><button class="primary-button">Save &amp; sync</button></div></div>
</div></div>
<div class="modal-backdrop" id="modal-backdrop"><form class="modal-card new-project-modal"><p class="eyebrow">NEW PROJECT</p></form></div>
</body></html>`;
}

/** The project workspace on one tab: side panel, header panel, a card. */
export function workspaceDocument(cssHref: string, tab: string, theme?: string): string {
  const themeAttr = theme === undefined ? '' : ` data-theme="${theme}"`;
  return `<!doctype html><html lang="en"${themeAttr}><head><meta charset="utf-8">
<link rel="stylesheet" href="${cssHref}"></head><body><div id="root">
<div class="workspace-shell">
  <aside class="workspace-side"><div class="workspace-side-main"><nav>
    <button class="workspace-nav-item active"><span>01</span><span>Script</span><span></span></button>
    <button class="workspace-nav-item"><span>02</span><span>Style</span><span></span></button>
    <button class="workspace-nav-item"><span>03</span><span>Scenes</span><span>4</span></button>
  </nav></div>
    <p class="workspace-side-note" id="side-note">Note</p>
    <div class="workspace-account-row"><div class="workspace-account-copy"><strong id="ws-email">a-very-long-address-for-the-workspace@an-example-production-house.example</strong></div></div>
  </aside>
  <main class="workspace-main workspace-main-${tab}">
    <header class="workspace-top workspace-top-${tab}"><div><p class="eyebrow">PROJECT</p><h1 id="ws-title">Night Shift</h1><p id="top-copy">Hidden.</p></div>
      <span class="workspace-status">draft</span></header>
    <section class="workspace-card" id="ws-card"><div class="card-head"><strong>Screenplay</strong><button class="secondary-button">Copy</button></div></section>
  </main>
</div></div></body></html>`;
}
