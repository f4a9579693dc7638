import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { translateSubtree } from '../../foundation/translate';
import { ActionProgressContext, BusyLabel } from './BusyLabel';

afterEach(cleanup);

function label(progress: string) {
  return render(
    <ActionProgressContext.Provider value={progress}>
      <button type="button">
        <BusyLabel label="Analyzing…" />
      </button>
    </ActionProgressContext.Provider>,
  ).getByRole('button');
}

describe('BusyLabel', () => {
  it.each([
    ['', 'Analyzing…', 'Анализируем…'],
    ['3/12', 'Analyzing… · 3/12', 'Анализируем… · 3/12'],
    ['1234 chars', 'Analyzing… · 1234 chars', 'Анализируем… · 1234 зн.'],
  ])('progress %j reads %j, and in Russian %j', (progress, english, russian) => {
    const button = label(progress);
    expect(button).toHaveTextContent(english, { normalizeWhitespace: false });
    translateSubtree(button);
    expect(button).toHaveTextContent(russian, { normalizeWhitespace: false });
  });
});
