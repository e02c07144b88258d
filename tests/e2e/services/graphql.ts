// A small GraphQL executor for the simulated GitHub. gh builds its queries in several ways
// (hand-written documents with fragments, and documents generated from Go structs with
// inline arguments), so requests are parsed and answered field by field instead of being
// matched as text: the answer holds exactly what was asked, and a field the simulation does
// not know is reported instead of silently answered.

/** A GraphQL value after variables are substituted. */
export type Value = null | boolean | number | string | Value[] | { [key: string]: Value };

type ValueNode =
  | { kind: "variable"; name: string }
  | { kind: "literal"; value: Value }
  | { kind: "list"; items: ValueNode[] }
  | { kind: "object"; fields: Record<string, ValueNode> };

interface Directive {
  name: string;
  args: Record<string, ValueNode>;
}

type Selection =
  | {
      kind: "field";
      alias: string;
      name: string;
      args: Record<string, ValueNode>;
      directives: Directive[];
      selections: Selection[] | undefined;
      line: number;
      column: number;
    }
  | { kind: "spread"; name: string; directives: Directive[] }
  | { kind: "inline"; on: string | undefined; directives: Directive[]; selections: Selection[] };

interface Operation {
  type: "query" | "mutation" | "subscription";
  name: string | undefined;
  defaults: Record<string, ValueNode>;
  selections: Selection[];
}

interface Fragment {
  on: string;
  selections: Selection[];
}

export class GraphQLSyntaxError extends Error {}

/** A field the simulation does not know: the request must fail the test, not be guessed at. */
export class UnknownFieldError extends Error {
  constructor(readonly field: string) {
    super(`unknown field ${field}`);
  }
}

/** An error GitHub reports for one field, next to the data (e.g. NOT_FOUND). */
export class FieldError extends Error {
  constructor(
    readonly type: string,
    message: string,
  ) {
    super(message);
  }
}

/**
 * An object the executor can answer from: its GraphQL type name, and per field either a
 * value or a function of the field's arguments (possibly async).
 */
export interface GraphObject {
  readonly __typename: string;
  readonly [field: string]: unknown;
}

export type FieldFunction = (args: Record<string, Value>) => unknown;

interface Token {
  kind: "punct" | "name" | "number" | "string";
  text: string;
  value?: string;
  line: number;
  column: number;
}

function tokenize(source: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  let line = 1;
  let lineStart = 0;
  const at = () => ({ line, column: i - lineStart + 1 });
  while (i < source.length) {
    const c = source[i]!;
    if (c === "\n") {
      i++;
      line++;
      lineStart = i;
    } else if (c === " " || c === "\t" || c === "\r" || c === "," || c === "\ufeff") {
      i++;
    } else if (c === "#") {
      while (i < source.length && source[i] !== "\n") i++;
    } else if (source.startsWith("...", i)) {
      tokens.push({ kind: "punct", text: "...", ...at() });
      i += 3;
    } else if ("!$()&:=@[]{}|".includes(c)) {
      tokens.push({ kind: "punct", text: c, ...at() });
      i++;
    } else if (/[A-Za-z_]/.test(c)) {
      const match = /^[A-Za-z_][A-Za-z0-9_]*/.exec(source.slice(i))!;
      tokens.push({ kind: "name", text: match[0], ...at() });
      i += match[0].length;
    } else if (/[-0-9]/.test(c)) {
      const match = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(source.slice(i));
      if (!match) throw new GraphQLSyntaxError(`bad number at ${line}:${i - lineStart + 1}`);
      tokens.push({ kind: "number", text: match[0], ...at() });
      i += match[0].length;
    } else if (source.startsWith('"""', i)) {
      const end = source.indexOf('"""', i + 3);
      if (end < 0) throw new GraphQLSyntaxError("unterminated block string");
      const raw = source.slice(i + 3, end);
      tokens.push({ kind: "string", text: raw, value: raw.replace(/\\"""/g, '"""'), ...at() });
      for (const ch of raw) if (ch === "\n") line++;
      i = end + 3;
    } else if (c === '"') {
      // JSON's string syntax is GraphQL's, apart from unescaped "/" which JSON also accepts.
      const match = /^"(?:[^"\\\n]|\\.)*"/.exec(source.slice(i));
      if (!match) throw new GraphQLSyntaxError(`unterminated string at ${line}`);
      tokens.push({ kind: "string", text: match[0], value: JSON.parse(match[0]), ...at() });
      i += match[0].length;
    } else {
      throw new GraphQLSyntaxError(`unexpected character ${JSON.stringify(c)} at ${line}`);
    }
  }
  return tokens;
}

class Parser {
  private position = 0;
  constructor(private readonly tokens: Token[]) {}

  private peek(): Token | undefined {
    return this.tokens[this.position];
  }
  private isPunct(text: string): boolean {
    const token = this.peek();
    return token?.kind === "punct" && token.text === text;
  }
  private isName(text?: string): boolean {
    const token = this.peek();
    return token?.kind === "name" && (text === undefined || token.text === text);
  }
  private next(): Token {
    const token = this.tokens[this.position++];
    if (!token) throw new GraphQLSyntaxError("unexpected end of document");
    return token;
  }
  private expect(text: string): Token {
    const token = this.next();
    if (token.text !== text || token.kind === "string")
      throw new GraphQLSyntaxError(`expected ${text} at ${token.line}:${token.column}`);
    return token;
  }
  private name(): string {
    const token = this.next();
    if (token.kind !== "name")
      throw new GraphQLSyntaxError(`expected a name at ${token.line}:${token.column}`);
    return token.text;
  }

  document(): { operations: Operation[]; fragments: Map<string, Fragment> } {
    const operations: Operation[] = [];
    const fragments = new Map<string, Fragment>();
    while (this.peek()) {
      if (this.isPunct("{")) {
        operations.push({ type: "query", name: undefined, defaults: {}, selections: this.set() });
      } else if (this.isName("fragment")) {
        this.next();
        const name = this.name();
        this.expect("on");
        const on = this.name();
        this.directives();
        fragments.set(name, { on, selections: this.set() });
      } else {
        const type = this.name();
        if (type !== "query" && type !== "mutation" && type !== "subscription")
          throw new GraphQLSyntaxError(`unexpected ${type}`);
        const name = this.isName() ? this.name() : undefined;
        const defaults = this.isPunct("(") ? this.variableDefinitions() : {};
        this.directives();
        operations.push({ type, name, defaults, selections: this.set() });
      }
    }
    return { operations, fragments };
  }

  private variableDefinitions(): Record<string, ValueNode> {
    const defaults: Record<string, ValueNode> = {};
    this.expect("(");
    while (!this.isPunct(")")) {
      this.expect("$");
      const name = this.name();
      this.expect(":");
      this.type();
      if (this.isPunct("=")) {
        this.next();
        defaults[name] = this.value();
      }
      this.directives();
    }
    this.expect(")");
    return defaults;
  }

  private type(): void {
    if (this.isPunct("[")) {
      this.next();
      this.type();
      this.expect("]");
    } else {
      this.name();
    }
    if (this.isPunct("!")) this.next();
  }

  private directives(): Directive[] {
    const directives: Directive[] = [];
    while (this.isPunct("@")) {
      this.next();
      const name = this.name();
      directives.push({ name, args: this.isPunct("(") ? this.args() : {} });
    }
    return directives;
  }

  private args(): Record<string, ValueNode> {
    const args: Record<string, ValueNode> = {};
    this.expect("(");
    while (!this.isPunct(")")) {
      const name = this.name();
      this.expect(":");
      args[name] = this.value();
    }
    this.expect(")");
    return args;
  }

  private value(): ValueNode {
    const token = this.next();
    if (token.kind === "punct" && token.text === "$")
      return { kind: "variable", name: this.name() };
    if (token.kind === "number") return { kind: "literal", value: Number(token.text) };
    if (token.kind === "string") return { kind: "literal", value: token.value ?? "" };
    if (token.kind === "name") {
      if (token.text === "true") return { kind: "literal", value: true };
      if (token.text === "false") return { kind: "literal", value: false };
      if (token.text === "null") return { kind: "literal", value: null };
      return { kind: "literal", value: token.text }; // an enum value
    }
    if (token.text === "[") {
      const items: ValueNode[] = [];
      while (!this.isPunct("]")) items.push(this.value());
      this.next();
      return { kind: "list", items };
    }
    if (token.text === "{") {
      const fields: Record<string, ValueNode> = {};
      while (!this.isPunct("}")) {
        const name = this.name();
        this.expect(":");
        fields[name] = this.value();
      }
      this.next();
      return { kind: "object", fields };
    }
    throw new GraphQLSyntaxError(`unexpected ${token.text} at ${token.line}:${token.column}`);
  }

  private set(): Selection[] {
    const selections: Selection[] = [];
    this.expect("{");
    while (!this.isPunct("}")) selections.push(this.selection());
    this.next();
    return selections;
  }

  private selection(): Selection {
    if (this.isPunct("...")) {
      this.next();
      if (this.isName("on") || this.isPunct("{") || this.isPunct("@")) {
        let on: string | undefined;
        if (this.isName("on")) {
          this.next();
          on = this.name();
        }
        const directives = this.directives();
        return { kind: "inline", on, directives, selections: this.set() };
      }
      const name = this.name();
      return { kind: "spread", name, directives: this.directives() };
    }
    const start = this.peek()!;
    let alias = this.name();
    let name = alias;
    if (this.isPunct(":")) {
      this.next();
      name = this.name();
    }
    const args = this.isPunct("(") ? this.args() : {};
    const directives = this.directives();
    const selections = this.isPunct("{") ? this.set() : undefined;
    return {
      kind: "field",
      alias,
      name,
      args,
      directives,
      selections,
      line: start.line,
      column: start.column,
    };
  }
}

export interface GraphQLRequest {
  query: string;
  variables?: Record<string, Value> | null;
  operationName?: string | null;
}

export interface GraphQLErrorItem {
  type: string;
  path: (string | number)[];
  locations: { line: number; column: number }[];
  message: string;
}

export interface GraphQLResponse {
  data: Record<string, unknown> | null;
  errors?: GraphQLErrorItem[];
}

/**
 * Answers one request from the root objects. Throws GraphQLSyntaxError for a document it
 * cannot read and UnknownFieldError for a field no object has; field errors (FieldError
 * thrown by a field function) become GitHub-style entries in `errors`, the field null.
 */
export async function execute(
  request: GraphQLRequest,
  roots: { query: GraphObject; mutation: GraphObject },
): Promise<GraphQLResponse> {
  const { operations, fragments } = new Parser(tokenize(request.query)).document();
  const operation = request.operationName
    ? operations.find((op) => op.name === request.operationName)
    : operations.length === 1
      ? operations[0]
      : undefined;
  if (!operation) throw new GraphQLSyntaxError("no operation to run");
  if (operation.type === "subscription") throw new UnknownFieldError("subscription");
  const variables = request.variables ?? {};
  const errors: GraphQLErrorItem[] = [];

  const resolve = (node: ValueNode): Value => {
    switch (node.kind) {
      case "variable":
        if (node.name in variables) return variables[node.name] ?? null;
        return operation.defaults[node.name] ? resolve(operation.defaults[node.name]!) : null;
      case "literal":
        return node.value;
      case "list":
        return node.items.map(resolve);
      case "object":
        return Object.fromEntries(
          Object.entries(node.fields).map(([key, value]) => [key, resolve(value)]),
        );
    }
  };
  const included = (directives: Directive[]) =>
    directives.every((directive) => {
      const condition = directive.args.if ? resolve(directive.args.if) : undefined;
      if (directive.name === "include") return condition === true;
      if (directive.name === "skip") return condition !== true;
      return true;
    });

  // Field selections in document order, fragments expanded for the object's type.
  const collect = (object: GraphObject, selections: Selection[]) => {
    const fields: Extract<Selection, { kind: "field" }>[] = [];
    for (const selection of selections) {
      if (!included(selection.directives)) continue;
      if (selection.kind === "field") fields.push(selection);
      else if (selection.kind === "inline") {
        if (!selection.on || applies(object, selection.on))
          fields.push(...collect(object, selection.selections));
      } else {
        const fragment = fragments.get(selection.name);
        if (!fragment) throw new GraphQLSyntaxError(`unknown fragment ${selection.name}`);
        if (applies(object, fragment.on)) fields.push(...collect(object, fragment.selections));
      }
    }
    return fields;
  };
  const applies = (object: GraphObject, on: string) =>
    object.__typename === on || ((object.__interfaces as string[] | undefined) ?? []).includes(on);

  const complete = async (
    value: unknown,
    selections: Selection[] | undefined,
    path: (string | number)[],
  ): Promise<unknown> => {
    if (value === null || value === undefined) return null;
    if (Array.isArray(value))
      return Promise.all(value.map((item, index) => complete(item, selections, [...path, index])));
    if (typeof value === "object" && selections)
      return answer(value as GraphObject, selections, path);
    return value;
  };

  const answer = async (
    object: GraphObject,
    selections: Selection[],
    path: (string | number)[],
  ): Promise<Record<string, unknown>> => {
    const result: Record<string, unknown> = {};
    for (const field of collect(object, selections)) {
      if (field.name === "__typename") {
        result[field.alias] = object.__typename;
        continue;
      }
      if (
        !Object.prototype.hasOwnProperty.call(object, field.name) ||
        field.name === "__interfaces"
      )
        throw new UnknownFieldError(`${object.__typename}.${field.name}`);
      const fieldPath = [...path, field.alias];
      try {
        const entry = object[field.name];
        const args = Object.fromEntries(
          Object.entries(field.args).map(([key, node]) => [key, resolve(node)]),
        );
        const value = typeof entry === "function" ? await (entry as FieldFunction)(args) : entry;
        result[field.alias] = await complete(value, field.selections, fieldPath);
      } catch (error) {
        if (!(error instanceof FieldError)) throw error;
        result[field.alias] = null;
        errors.push({
          type: error.type,
          path: fieldPath,
          locations: [{ line: field.line, column: field.column }],
          message: error.message,
        });
      }
    }
    return result;
  };

  const root = operation.type === "mutation" ? roots.mutation : roots.query;
  const data = await answer(root, operation.selections, []);
  return errors.length > 0 ? { data, errors } : { data };
}
